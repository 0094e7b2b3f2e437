/*
 * Fills the settings store with starting values in two passes, each guarded by its own done mark,
 * so a later start returns at once. The first-run pass writes only keys the store lacks, while the
 * update pass overwrites its keys whatever they held. The passes do not depend on each other's
 * marks.
 */
#include "core/SavedStatePasses.h"

#include <string>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "engine/storage/UserSettings.h"

namespace SavedStatePasses {

bool runFirstRunPass() {
  using namespace SaveKeys;
  auto& s = engine::userSettings();
  // The mark alone decides, so a store that lost it runs the pass again and gets back only its
  // missing keys.
  if (s.getBool(kFirstRunDone)) return false;
  // A value the store already holds (a damaged save gave up some values, but not the mark of
  // the first run) is the player's, never replaced by its first-run value.
  auto setBool = [&](const std::string& key, bool value) {
    if (!s.contains(key)) s.setBool(key, value);
  };
  auto setInt = [&](const std::string& key, int value) {
    if (!s.contains(key)) s.setInt(key, value);
  };
  auto setFloat = [&](const std::string& key, float value) {
    if (!s.contains(key)) s.setFloat(key, value);
  };
  auto setDouble = [&](const std::string& key, double value) {
    if (!s.contains(key)) s.setDouble(key, value);
  };
  // Written without the contains check, since a stored false must also become true.
  s.setBool(kFirstRunDone, true);
  setBool(kReservedNHJK, false);
  setBool(kReviewRequested, false);
  setBool(kReviewHeldBack, false);
  if (!s.contains(kReservedSVV6I)) s.setString(kReservedSVV6I, "");
  setInt(kMainSceneCount, 0);
  setInt(kOpeningFlags, kOpeningFlagsDefault);
  setInt(kStage, 1);
  // Matches the starting stage of 1; no key is written for stages not yet reached.
  setBool(numbered(kStageReachedPrefix, 1), true);
  for (int n = 1; n <= kStages; ++n) setBool(numbered(kStoryStartedPrefix, n), false);
  setInt(kChosenAnswerStage, 0);
  setFloat(kExp, 0.0f);
  setBool(kBonusPending, false);
  setBool(kExpDoubled, false);
  setFloat(kReservedPNMB, 1.0f);
  // Charges and food slots count from 0, stages and branches from 1.
  for (int j = 0; j < kExpUpCharges; ++j) setDouble(numbered(kExpUpReadyPrefix, j), 0.0);
  setDouble(kExpUpLatest, 0.0);
  for (int n = 0; n < kFoodSlots; ++n) {
    setDouble(numbered(kFoodRespawnPrefix, n), 0.0);
    setDouble(numbered(kBonusFoodRespawnPrefix, n), 0.0);
  }
  setDouble(kLatestRespawn, 0.0);
  // One surviving branch counter is enough to skip the reset, which would otherwise touch the
  // player's remaining counts.
  bool preyCounted = false;
  for (int p = 1; p <= kBranches; ++p) preyCounted |= s.contains(numbered(kBranchEatenPrefix, p));
  if (!preyCounted) GameManager::sharedInstance().ResetPreyCount();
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
