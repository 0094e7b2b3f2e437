/*
 * Pins the saved-state keys to their stored spelling and checks how numbered keys are put
 * together. A value saved under one key is not found under another, so changing a key's text cuts
 * the game off from state that players already have.
 */
#include "core/SaveKeys.h"

#include <gtest/gtest.h>

#include <string>

// The one place that spells the keys out: every other test reads saved state through the
// constants, so a constant that drifted from the stored format shows here.
TEST(SaveKeysTest, TheKeysAreTheStoredFormatLetterForLetter) {
  struct Case {
    const char* constant;
    const char* text;
  };
  // Odd spellings such as OPENNINGFLAG belong to the format. Some prefixes end in an underscore
  // and others do not, so each has to be matched as it stands. OTYR_XX begins like the numbered
  // OTYR_ keys but cannot meet one of them, since XX is not a number.
  const Case cases[] = {
      {SaveKeys::kFirstRunDone, "N789"},
      {SaveKeys::kReservedNHJK, "NHJK"},
      {SaveKeys::kReservedSVV6I, "SVV6I"},
      {SaveKeys::kReservedPNMB, "PNMB"},
      {SaveKeys::kUpdate01Done, "ISUPDATE01"},
      {SaveKeys::kOpeningFlags, "OPENNINGFLAG"},
      {SaveKeys::kCharacterName, "CHARANAME"},
      {SaveKeys::kMainSceneCount, "NNNA"},
      {SaveKeys::kStage, "O7ES"},
      {SaveKeys::kStageReachedPrefix, "OTYR_"},
      {SaveKeys::kEnding12Switch, "OTYR_XX"},
      {SaveKeys::kStoryStartedPrefix, "OR12_"},
      {SaveKeys::kChosenAnswerStage, "O67X"},
      {SaveKeys::kExp, "OUIK"},
      {SaveKeys::kExpDoubled, "OXXX"},
      {SaveKeys::kBonusPending, "OEDS"},
      {SaveKeys::kBonusStartTime, "O344"},
      {SaveKeys::kExpUpReadyPrefix, "QXCF"},
      {SaveKeys::kExpUpLatest, "QA2W"},
      {SaveKeys::kFoodRespawnPrefix, "R8YU_"},
      {SaveKeys::kBonusFoodRespawnPrefix, "S34K"},
      {SaveKeys::kLatestRespawn, "RTYI"},
      {SaveKeys::kFoodLastBorn, "FOODLASTBORN"},
      {SaveKeys::kBranchEatenPrefix, "PREYITEM"},
      {SaveKeys::kReviewRequested, "P89W"},
      {SaveKeys::kReviewHeldBack, "OSFX"},
      {SaveKeys::kMovieAdEnabled01, "MOVIE_AD_ENABLED01"},
      {SaveKeys::kMovieAdEnabled03, "MOVIE_AD_ENABLED03"},
      {SaveKeys::kMovieAdTime02, "MOVIE_AD_TIME02"},
      {SaveKeys::kTimerStartPrefix, "TimeNo"},
      {SaveKeys::kComeBackReminderTime, "N12U"},
      {SaveKeys::kInProgressItemSeed, "inprogress_item"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.constant, c.text);
  EXPECT_EQ(SaveKeys::kOpeningFlagsDefault, 7);
}

TEST(SaveKeysTest, ANumberedKeyIsThePrefixAndTheDecimalNumberWithNoSeparator) {
  // The underscore in OTYR_3 comes from the prefix, which is why S34K14 has none. The number is
  // not padded: 3 stays one digit.
  EXPECT_EQ(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 3), "OTYR_3");
  EXPECT_EQ(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 12), "OR12_12");
  EXPECT_EQ(SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, 14), "S34K14");
  EXPECT_EQ(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, 0), "R8YU_0");
  EXPECT_EQ(SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, 2), "QXCF2");
  EXPECT_EQ(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 1), "PREYITEM1");
  EXPECT_EQ(SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10), "TimeNo10");
}
