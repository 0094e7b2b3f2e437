#include "core/SavedStatePasses.h"

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "engine/storage/UserSettings.h"

namespace SavedStatePasses {

bool runFirstRunPass() {
  using namespace SaveKeys;
  auto& s = engine::userSettings();
  if (s.getBool(kFirstRunDone)) return false;
  s.setBool(kFirstRunDone, true);
  s.setBool(kReservedNHJK, false);
  s.setBool(kReviewRequested, false);
  s.setBool(kReviewHeldBack, false);
  s.setString(kReservedSVV6I, "");
  s.setInt(kMainSceneCount, 0);
  s.setInt(kOpeningFlags, kOpeningFlagsDefault);
  s.setInt(kStage, 1);
  s.setBool(numbered(kStageReachedPrefix, 1), true);
  for (int n = 1; n <= kStages; ++n) s.setBool(numbered(kStoryStartedPrefix, n), false);
  s.setInt(kChosenAnswerStage, 0);
  s.setFloat(kExp, 0.0f);
  s.setBool(kBonusPending, false);
  s.setBool(kExpDoubled, false);
  s.setFloat(kReservedPNMB, 1.0f);
  for (int j = 0; j < kExpUpCharges; ++j) s.setDouble(numbered(kExpUpReadyPrefix, j), 0.0);
  s.setDouble(kExpUpLatest, 0.0);
  for (int n = 0; n < kFoodSlots; ++n) {
    s.setDouble(numbered(kFoodRespawnPrefix, n), 0.0);
    s.setDouble(numbered(kBonusFoodRespawnPrefix, n), 0.0);
  }
  s.setDouble(kLatestRespawn, 0.0);
  GameManager::sharedInstance().ResetPreyCount();
  // TODO(tapjoy): TapjoyCtrl::TrackEvent("初回起動") once the offer-wall SDK layer exists.
  return true;
}

void runUpdatePass() {
  using namespace SaveKeys;
  auto& s = engine::userSettings();
  if (s.getBool(kUpdate01Done)) return;
  s.setBool(kUpdate01Done, true);
  s.setBool(kMovieAdEnabled01, true);
  s.setBool(kMovieAdEnabled03, true);
  s.setInt(kMovieAdTime02, 0);
}

}  // namespace SavedStatePasses
