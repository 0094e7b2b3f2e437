/*
 * Runs the two passes over the saved state and checks which values they leave, first on an empty
 * store and then after play has changed it. The fixture runs the first-run pass before the update
 * pass and then flushes, so that reopening the settings shows what was stored. A second start must
 * leave the changed values alone and write nothing.
 */
#include "core/SavedStatePasses.h"

#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "tests/support/GameHarness.h"

using testing_support::GameHarness;

namespace {
struct PassesTest : ::testing::Test {
  GameHarness h;
  void TearDown() override { GameManager::purgeSharedInstance(); }
  // A failed ASSERT here returns from this helper only; the calling test goes on.
  void runBoth() {
    SavedStatePasses::runFirstRunPass();
    SavedStatePasses::runUpdatePass();
    ASSERT_TRUE(h.settings().flush());
  }
};
}  // namespace

TEST_F(PassesTest, AFreshInstallationGetsTheExactFirstRunValues) {
  runBoth();
  h.reopenSettings();  // what reached the disk
  auto& s = h.settings();
  EXPECT_TRUE(s.getBool(SaveKeys::kFirstRunDone));
  // Where false, zero or an empty text is expected, the getter is given a different default, so a
  // key that was never written cannot pass for a written one.
  EXPECT_FALSE(s.getBool(SaveKeys::kReservedNHJK, true));
  EXPECT_EQ(s.getString(SaveKeys::kReservedSVV6I, "x"), "");
  EXPECT_FLOAT_EQ(s.getFloat(SaveKeys::kReservedPNMB), 1.0f);
  EXPECT_EQ(s.getInt(SaveKeys::kOpeningFlags), 7);
  // Some keys must stay absent, not just empty; contains shows that directly, without a default in
  // the way.
  EXPECT_FALSE(s.contains(SaveKeys::kCharacterName));
  EXPECT_EQ(s.getInt(SaveKeys::kMainSceneCount, -1), 0);
  EXPECT_EQ(s.getInt(SaveKeys::kStage), 1);
  EXPECT_TRUE(s.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 1)));
  for (int n = 2; n <= 12; ++n)
    EXPECT_FALSE(s.contains(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n))) << n;
  // Stages 2 to 12 have no reached key at all, but the twelve story keys exist from the start,
  // each holding false.
  for (int n = 1; n <= 12; ++n) {
    EXPECT_TRUE(s.contains(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, n)));
    EXPECT_FALSE(s.getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, n), true));
  }
  EXPECT_EQ(s.getInt(SaveKeys::kChosenAnswerStage, -1), 0);
  EXPECT_FLOAT_EQ(s.getFloat(SaveKeys::kExp, -1), 0.0f);
  EXPECT_FALSE(s.getBool(SaveKeys::kExpDoubled, true));
  EXPECT_FALSE(s.getBool(SaveKeys::kBonusPending, true));
  EXPECT_FALSE(s.contains(SaveKeys::kBonusStartTime));
  for (int j = 0; j < 3; ++j)
    EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j), -1), 0);
  EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::kExpUpLatest, -1), 0);
  // The slots run from 0 to 14, so the keys go from R8YU_0 to R8YU_14 and from S34K0 to S34K14.
  for (int n = 0; n < 15; ++n) {
    // Main-scene slots have an underscore, bonus slots none.
    EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, n), -1), 0) << n;
    EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, n), -1), 0)
        << n;
  }
  EXPECT_TRUE(s.contains(SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, 0)));
  EXPECT_TRUE(s.contains(SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, 14)));
  EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::kLatestRespawn, -1), 0);
  EXPECT_FALSE(s.contains(SaveKeys::kFoodLastBorn));
  for (int p = 1; p <= 3; ++p)
    EXPECT_EQ(s.getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p), -1), 0);
  EXPECT_FALSE(s.getBool(SaveKeys::kReviewRequested, true));
  EXPECT_FALSE(s.getBool(SaveKeys::kReviewHeldBack, true));
  EXPECT_TRUE(s.getBool(SaveKeys::kUpdate01Done));
  EXPECT_TRUE(s.getBool(SaveKeys::kMovieAdEnabled01));
  EXPECT_TRUE(s.getBool(SaveKeys::kMovieAdEnabled03));
  EXPECT_EQ(s.getInt(SaveKeys::kMovieAdTime02, -1), 0);
}

TEST_F(PassesTest, ASecondStartChangesNothing) {
  runBoth();
  auto& s = h.settings();
  // Play happens: the values move away from their first-run values.
  s.setInt(SaveKeys::kStage, 6);
  s.setFloat(SaveKeys::kExp, 42.5f);
  s.setInt(SaveKeys::kOpeningFlags, 0);
  s.setBool(SaveKeys::kMovieAdEnabled01, false);
  s.setInt(SaveKeys::kMovieAdTime02, 123);
  s.setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2), 4);
  ASSERT_TRUE(s.flush());
  // The second start reads its state back from the store, and with the flush done beforehand,
  // writes still pending at the check below can only come from the passes.
  h.reopenSettings();
  // False says that the pass found its work already done.
  EXPECT_FALSE(SavedStatePasses::runFirstRunPass());
  SavedStatePasses::runUpdatePass();
  EXPECT_EQ(h.settings().pendingWriteCount(), 0u) << "nothing written";
  EXPECT_EQ(h.settings().getInt(SaveKeys::kStage), 6);
  EXPECT_FLOAT_EQ(h.settings().getFloat(SaveKeys::kExp), 42.5f);
  EXPECT_EQ(h.settings().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2)), 4);
  // A fresh installation has true and 0 for these two, so a pass that ran again would show in
  // either value.
  EXPECT_FALSE(h.settings().getBool(SaveKeys::kMovieAdEnabled01));
  EXPECT_EQ(h.settings().getInt(SaveKeys::kMovieAdTime02), 123);
}
