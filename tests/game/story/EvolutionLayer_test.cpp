/*
 * Follows the evolution from stage 1 to 2 through its save, its 8 s effect, the popup and the
 * return to the main scene. The layer writes the new stage to the store when it opens, before the
 * effect has run, so quitting halfway loses nothing. After that the effect is a fixed timeline:
 * black flashes, the new character at 6 s, the popup at 8 s. Tests count time from the frame of
 * opening, so they must not run extra frames before measuring. Closing hides the layer first and
 * tells the main scene a frame later, which then starts the new stage.
 */
#include "story/EvolutionLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "tests/game/story/StoryTestSupport.h"

using story_test::kFramesPerSecond;
using story_test::StoryGame;

namespace {

struct EvolutionLayerTest : ::testing::Test, StoryGame {
  EvolutionLayer* evolution() { return scene()->evolutionLayer(); }

  // Stage 1 with full EXP and its story seen: the walk starts at the first frame and the popup
  // opens for stage 2 when it ends. Stops in the frame of the opening.
  void walkToEvolution() {
    startAt(1, true, true);
    ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * kFramesPerSecond), 0);
    ASSERT_TRUE(evolution()->isVisible());
  }
  // Searches the whole log of effects, so a sound played at any time since the log was last
  // cleared counts. To show that a sound comes at a given moment, a test has to check its absence
  // just before.
  bool effectPlayed(const std::string& file) {
    for (const auto& e : game.audio().effectsPlayed()) {
      if (e == file) return true;
    }
    return false;
  }
};

TEST_F(EvolutionLayerTest, TheNewStageIsSavedBeforeTheEffectStarts) {
  SavedStatePasses::runFirstRunPass();
  // A branch count and a respawn time are given values other than zero, so the zeros checked below
  // prove a reset and not just untouched defaults.
  store().setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 1), 4);
  store().setDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, 7), 1.7e9 + 30);
  ASSERT_TRUE(store().flush());
  walkToEvolution();

  EXPECT_EQ(store().getInt(SaveKeys::kStage), 2);
  EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 2)));
  EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), 0.0f);
  for (int slot = 0; slot < 15; ++slot) {
    EXPECT_EQ(store().getDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, slot)), 0.0)
        << slot;
  }
  for (int p = 1; p <= 3; ++p)
    EXPECT_EQ(store().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p)), 0);
  EXPECT_EQ(store().pendingWriteCount(), 0u) << "flushed";
  EXPECT_TRUE(effectPlayed("Sounds/se/evolution.mp3"));

  // Killed halfway through the effect, the game comes back in the new stage.
  seconds(3);
  game.restart();
  ASSERT_NE(scene(), nullptr);
  EXPECT_EQ(scene()->stageNo(), 2);
  EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), 0.0f);
}

TEST_F(EvolutionLayerTest, FlashesThenTurnsIntoTheNewCharacterThenShowsThePopup) {
  walkToEvolution();
  EvolutionLayer* e = evolution();
  const int before = game.stageRecord(1).find("Character")->asInt();
  const int after = game.stageRecord(2).find("Character")->asInt();
  // A sprite is recognised by the picture name built from the character number in the stage
  // record, with 0 as the second argument.
  auto shows = [](const engine::Sprite& s, int character) {
    return pictureOf(s) == GameManager::characterName(character, 0);
  };
  EXPECT_TRUE(shows(*e->beforeSprite(), before));
  EXPECT_TRUE(shows(*e->afterSprite(), after));
  EXPECT_TRUE(shows(*e->popupCharacter(), after));
  EXPECT_FLOAT_EQ(e->popupCharacter()->getScale(), 0.8f);
  EXPECT_TRUE(e->beforeSprite()->isVisible());
  EXPECT_FALSE(e->afterSprite()->isVisible());
  EXPECT_FALSE(e->flashLayer()->isVisible());
  EXPECT_FALSE(e->popupLayer()->isVisible());

  // Black flashes at 0.75-1.0, 1.55-1.8, 2.25-2.5 and 2.95-3.2 s; black for good from 5 s.
  const double windows[][2] = {{0.75, 1.0}, {1.55, 1.8}, {2.25, 2.5}, {2.95, 3.2}, {5.0, 8.0}};
  // Stops at frame 479, one short of 8 s, because the popup must stay hidden for all of these
  // frames. The 480th is run on its own after the loop.
  for (int f = 1; f < 8 * kFramesPerSecond; ++f) {
    frames(1);
    const double t = double(f) / kFramesPerSecond;
    bool black = false;
    // Windows include their start and exclude their end: frame 45 (0.75 s) is black, frame 60 (1.0
    // s) no longer is. The 1e-9 absorbs rounding, since 93 / 60 need not compare equal to the
    // literal 1.55.
    for (const auto& w : windows) black = black || (t + 1e-9 >= w[0] && t + 1e-9 < w[1]);
    ASSERT_EQ(e->flashLayer()->isVisible(), black) << "at " << t << " s";
    // The old character until 6 s, the new one from 6 s to 8 s.
    ASSERT_EQ(e->beforeSprite()->isVisible(), t < 6.0 - 1e-9) << t;
    ASSERT_EQ(e->afterSprite()->isVisible(), t >= 6.0 - 1e-9) << t;
    ASSERT_FALSE(e->popupLayer()->isVisible()) << t;
    // Frame 359 must still be silent and frame 360, at 6 s, must have the sound, which pins it to
    // the frame where the character changes.
    if (f == 6 * kFramesPerSecond - 1) {
      EXPECT_FALSE(effectPlayed("Sounds/se/evolution_end.mp3"));
    }
    if (f == 6 * kFramesPerSecond) {
      EXPECT_TRUE(effectPlayed("Sounds/se/evolution_end.mp3"));
    }
  }
  // Cleared just before the popup's frame, so the two advert calls checked below can't be left
  // over from an earlier one.
  host->clearCalls();
  frames(1);  // 8 s
  EXPECT_TRUE(e->popupLayer()->isVisible());
  EXPECT_FALSE(e->flashLayer()->isVisible());
  EXPECT_FALSE(e->afterSprite()->isVisible());
  ASSERT_NE(host->lastCall("showBannerAd"), nullptr);
  EXPECT_FALSE(host->lastCall("showBannerAd")->flag(0));
  ASSERT_NE(host->lastCall("showNativeAd"), nullptr);
  EXPECT_FALSE(host->lastCall("showNativeAd")->flag(0));

  // The popup's texts: the new stage's titles and the message, name filled in.
  const std::string title =
      GameManager::RepraceCharacterName(Tables::textOf(game.stageRecord(2), "EvolutionTitle"));
  EXPECT_EQ(e->titleLabel()->getString(), title);
  EXPECT_EQ(e->subtitleLabel()->getString(),
            GameManager::RepraceCharacterName(Tables::textOf(game.stageRecord(2), "Title")));
  // The expected text passes through the same replacement, so this is what notices a placeholder
  // that was never filled in.
  EXPECT_EQ(e->subtitleLabel()->getString().find("[name]"), std::string::npos);
  EXPECT_EQ(e->messageLabel()->getString(), GameManager::RepraceCharacterName(Tables::textOf(
                                                Tables::loadWordTable(), "Evolution")));
}

TEST_F(EvolutionLayerTest, ClosingReturnsToTheMainSceneInTheNewStage) {
  walkToEvolution();
  EXPECT_FALSE(scene()->character()->isVisible());
  EXPECT_TRUE(scene()->popupOpen());
  seconds(8);
  // With the log emptied, the comparison below requires the button's sound and no other.
  game.audio().clearEvents();
  tapMenu(*evolution()->closeMenu());
  EXPECT_EQ(game.audio().effectsPlayed(), std::vector<std::string>{"Sounds/se/btn.mp3"});
  // The notice must not be out in the frame of the tap; it follows in the next one, together with
  // the hidden layer.
  EXPECT_EQ(h().posted().count(Notifications::kCloseEvolution), 0u)
      << "hide, then announce, in the next frame";
  frames(1);
  EXPECT_EQ(h().posted().count(Notifications::kCloseEvolution), 1u);
  EXPECT_FALSE(evolution()->isVisible());
  EXPECT_EQ(scene()->stageNo(), 2);
  EXPECT_TRUE(scene()->character()->isVisible());
  EXPECT_TRUE(scene()->foodContainer()->isVisible());
  // The next frame starts stage 2 with its intermission.
  frames(1);
  EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 2)));
  EXPECT_TRUE(scene()->endingLayer()->isVisible());
  EXPECT_FALSE(scene()->endingLayer()->isEnding());
}

TEST_F(EvolutionLayerTest, ButtonsDoNothingUntilThePopupShows) {
  walkToEvolution();
  // The button's position is taken while the popup is still hidden, and the same point is tapped
  // before and after it shows.
  const engine::Vec2 close = centreOf(StoryGame::itemOf(*evolution()->closeMenu()));
  // Taps fall at 0, 1, up to 7 s, all before the popup. The wait after the last one reaches 8 s,
  // so the tap below the loop is the first that may close it.
  for (int s = 0; s < 8; ++s) {
    h().tap(close);
    seconds(1);
    ASSERT_EQ(h().posted().count(Notifications::kCloseEvolution), 0u) << s;
  }
  ASSERT_TRUE(evolution()->popupLayer()->isVisible());
  h().tap(close);
  frames(1);
  EXPECT_EQ(h().posted().count(Notifications::kCloseEvolution), 1u);
}

TEST_F(EvolutionLayerTest, ShareButtonsPostTheWordsAsStoredAndKeepThePopupOpen) {
  walkToEvolution();
  seconds(8);
  engine::Menu* shares = evolution()->shareMenu();
  ASSERT_EQ(shares->getChildrenCount(), 2u);
  auto* twitter = shares->getChildByTag(EvolutionLayer::kTwitterTag);
  auto* facebook = shares->getChildByTag(EvolutionLayer::kFacebookTag);
  ASSERT_NE(twitter, nullptr);
  ASSERT_NE(facebook, nullptr);
  // In a row under the message, Twitter first, 30 points apart, centred on the window, high
  // enough for the service names under the circles.
  const engine::Rect a = twitter->getWorldBoundingBox();
  const engine::Rect b = facebook->getWorldBoundingBox();
  // Measured from the right edge of one button to the left edge of the other, so the gap holds
  // whatever their widths.
  EXPECT_FLOAT_EQ(b.minX() - a.maxX(), 30.0f);
  EXPECT_FLOAT_EQ((a.minX() + b.maxX()) / 2, GameManager::center().x);
  EXPECT_FLOAT_EQ(a.midY(), GameManager::center().y - 242);

  const auto words = Tables::loadWordTable();
  tap(*twitter);
  const auto* call = host->lastCall("postToTwitter");
  ASSERT_NE(call, nullptr);
  // The word is compared exactly as the table stores it, without the name replacement that the
  // popup's own texts go through.
  EXPECT_EQ(call->text(0), Tables::textOf(words, "Twitter"));
  // 2 is the stage just reached. The true flag sets this share apart from the diary's, which sends
  // false.
  EXPECT_EQ(call->integer(1), 2);
  EXPECT_TRUE(call->flag(2));
  tap(*facebook);
  call = host->lastCall("postToFacebook");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->text(0), Tables::textOf(words, "Facebook"));
  EXPECT_EQ(call->integer(1), 2);
  EXPECT_TRUE(call->flag(2));
  frames(2);
  EXPECT_TRUE(evolution()->popupLayer()->isVisibleInHierarchy());
  EXPECT_EQ(h().posted().count(Notifications::kCloseEvolution), 0u);
}

TEST_F(EvolutionLayerTest, WithoutShareServicesOnlyTheCloseButtonIsThere) {
  // Both services are switched off before the walk starts the game. The share menu is then still
  // there but empty, and closing works as usual.
  host->setFlag("isTwitterEnabled", false);
  host->setFlag("isFacebookEnabled", false);
  walkToEvolution();
  seconds(8);
  EXPECT_EQ(evolution()->shareMenu()->getChildrenCount(), 0u);
  tapMenu(*evolution()->closeMenu());
  frames(1);
  EXPECT_EQ(h().posted().count(Notifications::kCloseEvolution), 1u);
}

TEST_F(EvolutionLayerTest, TheSamePictureBeforeAndAfterAndAStageReachedBeforeStillPlayInFull) {
  startAt(5, true, false);
  store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 6),
                  true);  // reached in an earlier life
  frames(1);
  const int character = game.stageRecord(6).find("Character")->asInt();
  // Opened directly with stage 6 and the same character before and after. With nothing to see
  // changing, the effect must still keep its times: the swap at 6 s and the popup 2 s later.
  evolution()->open(6, character, character);
  frames(6 * kFramesPerSecond);
  EXPECT_TRUE(evolution()->afterSprite()->isVisible());
  EXPECT_FALSE(evolution()->beforeSprite()->isVisible());
  frames(2 * kFramesPerSecond);
  EXPECT_TRUE(evolution()->popupLayer()->isVisible());
  EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 6)));
  // open itself moves the saved stage from 5 to 6; a stage already flagged as reached is no reason
  // to skip that.
  EXPECT_EQ(store().getInt(SaveKeys::kStage), 6);
}

}  // namespace
