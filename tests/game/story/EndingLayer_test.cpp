/*
 * Plays endings and intermissions in a running game and checks narration, pictures, the rebirth
 * button and what a rebirth leaves in the store. An ending is normally reached by starting at a
 * late stage with full EXP; the narration runs first, then a second picture if the stage has one,
 * then the button. Pressing it saves the new life, posts STARTREBORN and lets a white-out cover
 * the return to stage 1. The same layer also plays the narration between stages, told apart by
 * isEnding. Tests step frame by frame and wait on posted notices, so the order of notices is part
 * of what they check.
 */
#include "story/EndingLayer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/touch/TouchDispatcher.h"
#include "tests/game/story/StoryTestSupport.h"

using story_test::kFramesPerSecond;
using story_test::StoryGame;

namespace {

// At 60 frames a second this is 1920 frames. Most waits add 5 frames of slack, while one test
// below demands the exact number.
constexpr int kNarrationFrames = 32 * kFramesPerSecond;  // 30 s of scroll and a 2 s fade

struct EndingLayerTest : ::testing::Test, StoryGame {
  EndingLayer* ending() { return scene()->endingLayer(); }
  bool hasTouchHandler() { return h().engine().touchDispatcher().hasHandler(*ending()); }
  // The button and its label are separate nodes, and both have to be visible for the button to
  // count as shown.
  bool retryShown() {
    return ending()->retryMenu()->isVisible() && ending()->retryLabel()->isVisible();
  }
  // Full EXP at an ending stage whose story has been seen: the walk ends in the ending.
  void walkToEnding(int stage) {
    startAt(stage, true, true);
    ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * kFramesPerSecond), 0);
    ASSERT_TRUE(ending()->isVisible());
    // The layer is also visible during an intermission, so visibility alone wouldn't prove that an
    // ending has started.
    ASSERT_TRUE(ending()->isEnding());
  }
  // Gives an empty string when no narration was opened, so a test fails on the comparison instead
  // of dereferencing null.
  std::string narrationKey() {
    const auto* object = h().posted().last(Notifications::kOpenNarration);
    return object ? std::get<std::string>(*object) : std::string();
  }
  void pressRetry() { tapMenu(*ending()->retryMenu()); }
  // From the rebirth button to stage 1 under the white-out.
  void rebirth() {
    // Ten seconds cover both kinds of ending: the button comes with the end of the narration, or 5
    // s later when there is a second picture.
    ASSERT_GE(until([&] { return retryShown(); }, 10 * kFramesPerSecond), 0);
    pressRetry();
    ASSERT_GE(untilPosted(Notifications::kCloseEnding, 3 * kFramesPerSecond), 0);
  }
};

TEST_F(EndingLayerTest, StageTwelveAlternatesItsEndingsFromOneLifeToTheNext) {
  struct Life {
    std::string narration, first, second;
    bool switchAfter;
  };
  // The switch picks the ending and the rebirth flips it: absent gives 12-1 and leaves true, true
  // gives 12-2 and leaves false, and false gives 12-1 again.
  const Life lives[] = {
      {"Ending_12-1", "ending_scene/ending_12_1_1.png", "ending_scene/ending_12_1_2.png", true},
      {"Ending_12-2", "ending_scene/ending_12_2_1.png", "", false},
      {"Ending_12-1", "ending_scene/ending_12_1_1.png", "ending_scene/ending_12_1_2.png", true},
  };
  bool started = false;
  for (const Life& life : lives) {
    SCOPED_TRACE(life.narration);
    if (!started) {
      EXPECT_FALSE(store().contains(SaveKeys::kEnding12Switch)) << "absent on a fresh game";
      walkToEnding(12);
      started = true;
    } else {
      // Later lives skip stages 1 to 11 by writing stage 12, its story as seen and its full EXP
      // straight to the store. The flush comes before the restart so that the new run finds these
      // values saved.
      store().setInt(SaveKeys::kStage, 12);
      store().setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 12), true);
      store().setFloat(SaveKeys::kExp, float(exp(12)));
      ASSERT_TRUE(store().flush());
      game.restart();
      ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * kFramesPerSecond), 0);
    }
    EXPECT_EQ(narrationKey(), life.narration);
    EXPECT_EQ(pictureOf(*ending()->firstPicture()), life.first);
    // An empty name in the table means no second picture; the flag and the sprite must agree on
    // that.
    EXPECT_EQ(ending()->hasSecondPicture(), !life.second.empty());
    EXPECT_EQ(pictureOf(*ending()->secondPicture()), life.second);
    ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
    rebirth();
    EXPECT_EQ(store().getBool(SaveKeys::kEnding12Switch), life.switchAfter);
  }
}

TEST_F(EndingLayerTest, ARebirthFromAnotherStageLeavesTheStageTwelveSwitch) {
  SavedStatePasses::runFirstRunPass();
  // Stored as true so that a flip would show: if the rebirth from stage 10 touched the switch, it
  // would end up false.
  store().setBool(SaveKeys::kEnding12Switch, true);
  ASSERT_TRUE(store().flush());
  walkToEnding(10);
  EXPECT_EQ(narrationKey(), "Ending_10");
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  rebirth();
  EXPECT_TRUE(store().getBool(SaveKeys::kEnding12Switch));
}

TEST_F(EndingLayerTest, PicturesShowDuringTheNarrationAndTheSecondOneAfterIt) {
  walkToEnding(9);
  EXPECT_EQ(narrationKey(), "Ending_9");
  EXPECT_EQ(pictureOf(*ending()->firstPicture()), "ending_scene/ending_9_1.png");
  EXPECT_TRUE(ending()->firstPicture()->isVisible());
  EXPECT_FALSE(ending()->secondPicture()->isVisible()) << "it follows the narration";
  EXPECT_FALSE(retryShown());
  EXPECT_FALSE(hasTouchHandler()) << "taps during the narration are not the ending's";
  ASSERT_NE(host->lastCall("showBannerAd"), nullptr);
  // The last banner call must carry false, which means the banner is switched off for the ending.
  EXPECT_FALSE(host->lastCall("showBannerAd")->flag(0));

  const int narrated = untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5);
  EXPECT_EQ(narrated, kNarrationFrames);
  EXPECT_TRUE(ending()->secondPicture()->isVisible());
  EXPECT_TRUE(hasTouchHandler());
  // The count already stands at 1 without a tap, because the end of the narration starts it there.
  // The first real tap makes it 2.
  EXPECT_EQ(ending()->tapCount(), 1);
  // The rebirth button 5 s later.
  const int waited = until([&] { return retryShown(); }, 10 * kFramesPerSecond);
  EXPECT_EQ(waited, 5 * kFramesPerSecond);
}

TEST_F(EndingLayerTest, WithoutASecondPictureTheButtonComesWithTheNarrationsEnd) {
  walkToEnding(10);
  EXPECT_FALSE(ending()->hasSecondPicture());
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  // With no second picture to look at, the 5 s wait is left out and the button shows in the frame
  // the narration closes.
  EXPECT_TRUE(retryShown());
  EXPECT_TRUE(hasTouchHandler());
}

TEST_F(EndingLayerTest, ATapDuringTheFiveSecondWaitShowsTheButtonAtOnce) {
  walkToEnding(9);
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  seconds(2);
  // Two of the five seconds have passed, so the button appearing after the tap is the tap's doing
  // and not the timer's.
  ASSERT_FALSE(retryShown());
  h().tap({100, 900});
  EXPECT_TRUE(retryShown());
  EXPECT_EQ(ending()->tapCount(), 2);
  EXPECT_EQ(ending()->getNumberOfRunningActions(), 0u) << "the wait was stopped";
  // Later taps change nothing.
  for (int i = 0; i < 3; ++i) {
    h().tap({100, 900});
    seconds(2);
    EXPECT_TRUE(retryShown());
    EXPECT_TRUE(ending()->secondPicture()->isVisible());
    EXPECT_EQ(h().posted().count(Notifications::kStartReborn), 0u);
  }
}

TEST_F(EndingLayerTest, DoRetryWritesExactlyTheRebirthKeysAndNothingElse) {
  // A life with history: stages reached, stories seen, timers set, review and advert keys.
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  auto& s = store();
  // Keys a rebirth must leave alone. They are read before and after the press and compared one by
  // one.
  const std::vector<std::string> untouched = {
      SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 2),
      SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 5),
      SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, 0),
      SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, 2),
      SaveKeys::kExpUpLatest,
      SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, 0),
      SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, 14),
      SaveKeys::kLatestRespawn,
      SaveKeys::kMainSceneCount,
      SaveKeys::kChosenAnswerStage,
      SaveKeys::kReviewRequested,
      SaveKeys::kReviewHeldBack,
      SaveKeys::kBonusPending,
      SaveKeys::kBonusStartTime,
      SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10),
      SaveKeys::kMovieAdTime02,
      SaveKeys::kMovieAdEnabled01,
      SaveKeys::kComeBackReminderTime};
  // Flags and times get values other than zero first; a key still at its default would hide an
  // unwanted reset.
  for (const std::string& key : std::vector<std::string>{
           SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 2),
           SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 5), SaveKeys::kReviewRequested,
           SaveKeys::kReviewHeldBack, SaveKeys::kBonusPending})
    s.setBool(key, true);
  for (const std::string& key : std::vector<std::string>{
           SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, 0),
           SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, 2), SaveKeys::kExpUpLatest,
           SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, 0),
           SaveKeys::numbered(SaveKeys::kBonusFoodRespawnPrefix, 14), SaveKeys::kBonusStartTime,
           SaveKeys::kComeBackReminderTime}) {
    s.setDouble(key, 1.7e9 + 60);
  }
  s.setInt(SaveKeys::kChosenAnswerStage, 9);
  s.setInt(SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10), 1'700'000'000);
  s.setInt(SaveKeys::kMovieAdTime02, 1'700'000'005);
  // Stories 1 to 10 count as seen in this life, 11 and 12 don't. The rebirth clears all twelve,
  // whatever they held.
  for (int n = 1; n <= 12; ++n)
    s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, n), n <= 10);
  for (int slot = 0; slot < 15; ++slot)
    s.setDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, slot), 1.7e9);
  s.setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 1), 2);
  s.setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 3), 7);
  ASSERT_TRUE(s.flush());
  walkToEnding(10);
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  std::map<std::string, double> before;
  // The snapshot is taken after the narration, so that changes made on the way to the ending
  // aren't blamed on the button.
  for (const auto& key : untouched) before[key] = s.getDouble(key);
  // The name is text and so is kept outside the map of numbers.
  const std::string name = s.getString(SaveKeys::kCharacterName);
  ASSERT_FALSE(name.empty());

  // The writes are counted as a difference across the press: 1 + 1 + 12 + 1 + 1 + 15 + 3 = 34. A
  // new key in the rebirth has to be added to this sum.
  const auto writesBefore = s.stats().writes;
  pressRetry();
  // "OTYR_"+stage, "O7ES", twelve "OR12_", "OUIK", "OXXX", fifteen "R8YU_", three "PREYITEM".
  EXPECT_EQ(s.stats().writes - writesBefore, 1u + 1 + 12 + 1 + 1 + 15 + 3);
  EXPECT_EQ(s.pendingWriteCount(), 0u) << "flushed before STARTREBORN";
  EXPECT_EQ(h().posted().names().back(), Notifications::kStartReborn);
  EXPECT_TRUE(s.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 10)));
  EXPECT_EQ(s.getInt(SaveKeys::kStage), 1);
  for (int n = 1; n <= 12; ++n)
    EXPECT_FALSE(s.getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, n))) << n;
  EXPECT_FLOAT_EQ(s.getFloat(SaveKeys::kExp), 0.0f);
  // The new life starts with no EXP but with this flag turned on, whereas the story flags around
  // it are cleared.
  EXPECT_TRUE(s.getBool(SaveKeys::kExpDoubled));
  for (int slot = 0; slot < 15; ++slot) {
    EXPECT_EQ(s.getDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, slot)), 0.0) << slot;
  }
  for (int p = 1; p <= 3; ++p)
    EXPECT_EQ(s.getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p)), 0) << p;
  for (const auto& [key, value] : before) EXPECT_EQ(s.getDouble(key), value) << key;
  EXPECT_EQ(s.getString(SaveKeys::kCharacterName), name);
  // The switch must not even be created here, since this ending belongs to stage 10.
  EXPECT_FALSE(s.contains(SaveKeys::kEnding12Switch));
  // The press itself gives up the touch handler, well before the white-out ends.
  EXPECT_FALSE(hasTouchHandler());
}

TEST_F(EndingLayerTest, TheWhiteOutCarriesTheSceneBackToStageOne) {
  walkToEnding(10);
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  pressRetry();
  // White fades in over 1.5 s, the ending closes under it, and it fades out 0.5 s later.
  EXPECT_EQ(untilPosted(Notifications::kFinishReborn, 3 * kFramesPerSecond), 90);
  engine::LayerColor* white = scene()->whiteoutLayer();
  EXPECT_EQ(white->getOpacity(), 255);
  EXPECT_EQ(untilPosted(Notifications::kCloseEnding, 5), 1);
  EXPECT_FALSE(ending()->isVisible());
  EXPECT_EQ(scene()->stageNo(), 1);
  // The same frame's decision starts the new life with the stage-1 story, under the white.
  EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1)));
  EXPECT_TRUE(scene()->popupOpen());
  EXPECT_EQ(scene()->storyLayer()->stageNo(), 1);
  seconds(2);
  EXPECT_EQ(white->getOpacity(), 0);
  EXPECT_TRUE(scene()->storyLayer()->isVisible());
}

TEST_F(EndingLayerTest, TheRebirthButtonWorksOnce) {
  walkToEnding(12);
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  // On a fresh game stage 12 plays its first ending, which has a second picture, so without this
  // tap the button would take 5 s more.
  h().tap({100, 900});  // past the second picture
  ASSERT_TRUE(retryShown());
  pressRetry();
  // Ten of the 90 frames of the fade have gone by, so the second press falls before the ending has
  // closed.
  frames(10);
  pressRetry();  // an impatient second press under the white-out
  ASSERT_GE(untilPosted(Notifications::kCloseEnding, 3 * kFramesPerSecond), 0);
  seconds(3);
  EXPECT_EQ(h().posted().count(Notifications::kStartReborn), 1u);
  EXPECT_EQ(h().posted().count(Notifications::kCloseEnding), 1u);
  // Flipped once, the absent switch reads true. A rebirth carried out twice would have turned it
  // back to false.
  EXPECT_TRUE(store().getBool(SaveKeys::kEnding12Switch));
}

TEST_F(EndingLayerTest, ASecondEndingInOneRunShowsOnlyItsOwnPictures) {
  walkToEnding(9);
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  rebirth();
  frames(1);
  // Another ending without a restart: stage 10's has no second picture.
  store().setInt(SaveKeys::kStage, 10);
  // Opened directly, without a walk or a restart, so the layer still holds what the stage 9 ending
  // left in it: a second picture and a visible button. Opening has to clear both.
  ending()->open(true);
  EXPECT_EQ(narrationKey(), "Ending_10");
  EXPECT_EQ(pictureOf(*ending()->firstPicture()), "ending_scene/ending_10_1.png");
  EXPECT_EQ(pictureOf(*ending()->secondPicture()), "");
  EXPECT_FALSE(retryShown()) << "the earlier ending's button is gone";
  ASSERT_GE(untilPosted(Notifications::kCloseNarration, kNarrationFrames + 5), 0);
  EXPECT_TRUE(retryShown());
  EXPECT_EQ(pictureOf(*ending()->secondPicture()), "");
}

TEST_F(EndingLayerTest, TheIntermissionPlaysTheStagesNarrationThenOpensTheStory) {
  startAt(6, false, false);
  frames(1);
  EXPECT_TRUE(ending()->isVisible());
  EXPECT_FALSE(ending()->isEnding());
  EXPECT_EQ(narrationKey(), "Evolute_6");
  EXPECT_FALSE(ending()->firstPicture()->isVisible());
  EXPECT_FALSE(ending()->secondPicture()->isVisible());
  EXPECT_EQ(game.audio().musicFile(), "Sounds/bgm/bgm_intermission.mp3");
  // The limit of 31 s lies above the expected 30 s, so a late close shows as a wrong count and not
  // as a timeout. An intermission has no extra 2 s of fade like the one in kNarrationFrames.
  const int played = untilPosted(Notifications::kCloseIntermission, 31 * kFramesPerSecond);
  EXPECT_EQ(played, 30 * kFramesPerSecond) << "30 s without a skip";
  EXPECT_FALSE(ending()->isVisible());
  EXPECT_FALSE(retryShown());
  EXPECT_FALSE(hasTouchHandler());
  EXPECT_EQ(scene()->storyLayer()->stageNo(), 6);
  // The popup flag is already set while the story becomes visible a frame later, so the main scene
  // stays held in between.
  EXPECT_TRUE(scene()->popupOpen());
  frames(1);
  EXPECT_TRUE(scene()->storyLayer()->isVisible());
}

}  // namespace
