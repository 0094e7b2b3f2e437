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
  EXPECT_TRUE(s.getBool("N789"));
  EXPECT_FALSE(s.getBool("NHJK", true));
  EXPECT_EQ(s.getString("SVV6I", "x"), "");
  EXPECT_FLOAT_EQ(s.getFloat("PNMB"), 1.0f);
  EXPECT_EQ(s.getInt("OPENNINGFLAG"), 7);
  EXPECT_FALSE(s.contains("CHARANAME"));
  EXPECT_EQ(s.getInt("NNNA", -1), 0);
  EXPECT_EQ(s.getInt("O7ES"), 1);
  EXPECT_TRUE(s.getBool("OTYR_1"));
  for (int n = 2; n <= 12; ++n) EXPECT_FALSE(s.contains(SaveKeys::numbered("OTYR_", n))) << n;
  for (int n = 1; n <= 12; ++n) {
    EXPECT_TRUE(s.contains(SaveKeys::numbered("OR12_", n)));
    EXPECT_FALSE(s.getBool(SaveKeys::numbered("OR12_", n), true));
  }
  EXPECT_EQ(s.getInt("O67X", -1), 0);
  EXPECT_FLOAT_EQ(s.getFloat("OUIK", -1), 0.0f);
  EXPECT_FALSE(s.getBool("OXXX", true));
  EXPECT_FALSE(s.getBool("OEDS", true));
  EXPECT_FALSE(s.contains("O344"));
  for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::numbered("QXCF", j), -1), 0);
  EXPECT_DOUBLE_EQ(s.getDouble("QA2W", -1), 0);
  for (int n = 0; n < 15; ++n) {
    // Main-scene slots have an underscore, bonus slots none.
    EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::numbered("R8YU_", n), -1), 0) << n;
    EXPECT_DOUBLE_EQ(s.getDouble(SaveKeys::numbered("S34K", n), -1), 0) << n;
  }
  EXPECT_TRUE(s.contains("S34K0"));
  EXPECT_TRUE(s.contains("S34K14"));
  EXPECT_DOUBLE_EQ(s.getDouble("RTYI", -1), 0);
  EXPECT_FALSE(s.contains("FOODLASTBORN"));
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(s.getInt(SaveKeys::numbered("PREYITEM", p), -1), 0);
  EXPECT_FALSE(s.getBool("P89W", true));
  EXPECT_FALSE(s.getBool("OSFX", true));
  EXPECT_TRUE(s.getBool("ISUPDATE01"));
  EXPECT_TRUE(s.getBool("MOVIE_AD_ENABLED01"));
  EXPECT_TRUE(s.getBool("MOVIE_AD_ENABLED03"));
  EXPECT_EQ(s.getInt("MOVIE_AD_TIME02", -1), 0);
}

TEST_F(PassesTest, ASecondStartChangesNothing) {
  runBoth();
  auto& s = h.settings();
  // Play happens: the values move away from their first-run values.
  s.setInt("O7ES", 6);
  s.setFloat("OUIK", 42.5f);
  s.setInt("OPENNINGFLAG", 0);
  s.setBool("MOVIE_AD_ENABLED01", false);
  s.setInt("MOVIE_AD_TIME02", 123);
  s.setInt("PREYITEM2", 4);
  ASSERT_TRUE(s.flush());
  h.reopenSettings();
  EXPECT_FALSE(SavedStatePasses::runFirstRunPass());
  SavedStatePasses::runUpdatePass();
  EXPECT_EQ(h.settings().pendingWriteCount(), 0u) << "nothing written";
  EXPECT_EQ(h.settings().getInt("O7ES"), 6);
  EXPECT_FLOAT_EQ(h.settings().getFloat("OUIK"), 42.5f);
  EXPECT_EQ(h.settings().getInt("PREYITEM2"), 4);
  EXPECT_FALSE(h.settings().getBool("MOVIE_AD_ENABLED01"));
  EXPECT_EQ(h.settings().getInt("MOVIE_AD_TIME02"), 123);
}
