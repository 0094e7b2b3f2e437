// A headless bot plays whole lives from a fresh installation: the stories, the intermissions,
// the feeding that steers a branch, the questions, the evolutions, an ending and the rebirth,
// checking the saved state and what the screen shows at each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "tests/game/story/StoryTestSupport.h"

using story_test::kFramesPerSecond;
using story_test::kName;
using story_test::StoryGame;

namespace {

struct Bot : StoryGame {
  // What the player sees on top.
  std::string shown() {
    GameScene* s = scene();
    EndingLayer* ending = s->endingLayer();
    if (ending->isVisible()) {
      if (ending->narrationLayer()->isVisible()) {
        return ending->isEnding() ? "ending narration" : "intermission";
      }
      return ending->retryMenu()->isVisible() ? "rebirth button" : "ending pictures";
    }
    if (s->evolutionLayer()->isVisible()) {
      return s->evolutionLayer()->popupLayer()->isVisible() ? "evolution popup" : "evolution";
    }
    if (s->selectLayer()->isVisible()) {
      return s->selectLayer()->questionGroup()->isVisible() ? "question" : "question pages";
    }
    if (s->storyLayer()->isVisible()) return "story";
    return s->popupOpen() ? "walk" : "play";
  }

  // A fresh installation whose player has named the character, as the title scene asks.
  void install() {
    store().setString(SaveKeys::kCharacterName, kName);
    ASSERT_TRUE(store().flush());
    game.launch();
    frames(2);  // the first frame opens the stage-1 story, the second shows it
  }

  // A stage begins: its intermission (from stage 2 on) and its story, shown once per life.
  void beginStage(int stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    ASSERT_EQ(scene()->stageNo(), stage);
    ASSERT_EQ(store().getInt(SaveKeys::kStage), stage);
    EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage)));
    EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, stage)));
    EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), 0.0f);
    if (stage > 1) {
      EXPECT_EQ(shown(), "intermission");
      EXPECT_EQ(std::get<std::string>(*h().posted().last(Notifications::kOpenNarration)),
                "Evolute_" + std::to_string(stage));
      ASSERT_NO_FATAL_FAILURE(skipIntermission());
    }
    frames(1);
    EXPECT_EQ(shown(), "story");
    EXPECT_EQ(scene()->storyLayer()->stageNo(), stage);
    EXPECT_EQ(scene()->storyLayer()->textLabel()->getString().find("[name]"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(readStory());
    EXPECT_EQ(shown(), "play");
    EXPECT_TRUE(scene()->isMenuEnabled());
    EXPECT_EQ(game.audio().musicFile(), "Sounds/bgm/" + Tables::textOf(record(stage), "Bgm"));
  }

  // Feeds until the EXP goal is a bite away (the first branch food toward stage + branch when
  // one is asked for), then takes that bite with food that steers nothing.
  void feedToTheGoal(int stage, int branch) {
    SCOPED_TRACE("feeding stage " + std::to_string(stage));
    if (branch != 0) {
      const int food = branchFood(stage, branch);
      ASSERT_NE(food, 0);
      ASSERT_TRUE(feedWithin(10 * 60, food)) << "the branch food never came";
      EXPECT_EQ(store().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, branch)), 1);
      EXPECT_EQ(GameManager::sharedInstance().GetMaxPrey(), branch);
      seconds(2);
    }
    const float small = Tables::floatOf(record(stage), "Small") *
                        (store().getBool(SaveKeys::kExpDoubled) ? 2.0f : 1.0f);
    store().setFloat(SaveKeys::kExp, float(exp(stage)) - small);
    ASSERT_TRUE(feedWithin(2 * 60, [&](int id) { return !isBranchFood(stage, id); }));
    ASSERT_GE(untilPosted(Notifications::kEndEvolution, 5 * kFramesPerSecond), 0);
  }

  // The evolution into `stage`: the effect, the popup, and the main scene in the new stage.
  void evolveInto(int stage) {
    SCOPED_TRACE("evolving into " + std::to_string(stage));
    EXPECT_EQ(shown(), "evolution");
    EXPECT_EQ(store().getInt(SaveKeys::kStage), stage) << "saved as the effect starts";
    seconds(4);
    EXPECT_EQ(shown(), "evolution");
    seconds(4);
    EXPECT_EQ(shown(), "evolution popup");
    EXPECT_EQ(scene()->evolutionLayer()->titleLabel()->getString(),
              GameManager::RepraceCharacterName(Tables::textOf(record(stage), "EvolutionTitle")));
    ASSERT_NO_FATAL_FAILURE(closeEvolution());
    EXPECT_EQ(scene()->stageNo(), stage);
    frames(1);
    ASSERT_NO_FATAL_FAILURE(beginStage(stage));
  }

  void answerQuestion(int stage, int n, int destination) {
    SCOPED_TRACE("question of stage " + std::to_string(stage));
    frames(1);
    EXPECT_EQ(shown(), "question pages");
    EXPECT_EQ(scene()->selectLayer()->stageNo(), stage);
    ASSERT_NO_FATAL_FAILURE(answer(n));
    EXPECT_EQ(store().getInt(SaveKeys::kChosenAnswerStage), destination);
    for (int p = 1; p <= 3; ++p)
      EXPECT_EQ(store().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p)), 0);
  }

  // From the end of the last stage's walk to the first frame of the next life.
  void endAndStartOver(const std::string& narration, bool secondPicture) {
    SCOPED_TRACE(narration);
    EXPECT_EQ(shown(), "ending narration");
    EXPECT_EQ(std::get<std::string>(*h().posted().last(Notifications::kOpenNarration)), narration);
    ASSERT_GE(untilPosted(Notifications::kCloseNarration, 33 * kFramesPerSecond), 0);
    EXPECT_EQ(shown(), secondPicture ? "ending pictures" : "rebirth button");
    if (secondPicture) {
      seconds(5);
      EXPECT_EQ(shown(), "rebirth button");
    }
    tapMenu(*scene()->endingLayer()->retryMenu());
    EXPECT_EQ(store().getInt(SaveKeys::kStage), 1);
    EXPECT_TRUE(store().getBool(SaveKeys::kExpDoubled));
    ASSERT_GE(untilPosted(Notifications::kCloseEnding, 3 * kFramesPerSecond), 0);
    EXPECT_EQ(scene()->stageNo(), 1);
    frames(1);
  }
};

TEST(StoryProgressionEndToEnd, AFirstLifeThroughABranchAQuestionAnEndingAndIntoTheNextLife) {
  Bot bot;
  ASSERT_NO_FATAL_FAILURE(bot.install());
  auto& store = bot.store();
  EXPECT_EQ(bot.shown(), "story") << "stage 1 opens with its story, no intermission";
  ASSERT_NO_FATAL_FAILURE(bot.beginStage(1));

  // Stage 1 fed for real, bite by bite, to its goal.
  int bites = 0;
  ASSERT_GE(bot.untilSeconds(
                [&] {
                  if (bot.shown() == "play" && bot.feed()) ++bites;
                  return bot.h().posted().count(Notifications::kEndEvolution) > 0;
                },
                10 * 60),
            0);
  EXPECT_GE(bites, int(static_cast<float>(bot.exp(1)) / Tables::floatOf(bot.record(1), "Small")));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(2));

  // Stage 2 branches by the food eaten most: the first branch leads to stage 3.
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(2, 1));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(3));

  // Stage 3 asks: the first answer leads to stage 6.
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(3, 0));
  ASSERT_NO_FATAL_FAILURE(bot.answerQuestion(3, 1, 6));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(6));

  // Stage 6 branches again: the third branch leads to stage 9, which ends the life.
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(6, 3));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(9));
  EXPECT_FALSE(store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 7)));
  EXPECT_FALSE(store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 8)));

  // Stage 9 ends in a white fade during the walk, then its ending with two pictures.
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(9, 0));
  EXPECT_TRUE(bot.scene()->fadeSprite()->isVisible());
  ASSERT_NO_FATAL_FAILURE(bot.endAndStartOver("Ending_9", true));
  for (int n : {1, 2, 3, 6, 9})
    EXPECT_TRUE(store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n))) << n;
  EXPECT_FALSE(store.contains(SaveKeys::kEnding12Switch));

  // The second life: the stories again, doubled gains, and the branch seen before withheld.
  EXPECT_EQ(bot.shown(), "story");
  ASSERT_NO_FATAL_FAILURE(bot.beginStage(1));
  ASSERT_TRUE(bot.feedWithin(60));
  EXPECT_FLOAT_EQ(store.getFloat(SaveKeys::kExp), 2 * Tables::floatOf(bot.record(1), "Small"));
  bot.seconds(2);
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(1, 0));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(2));
  const auto& offered = GameManager::sharedInstance().itemIds();
  EXPECT_EQ(std::count(offered.begin(), offered.end(), bot.branchFood(2, 1)), 0)
      << "stage 3 was reached in the first life";
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(2, 3));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(5));
  EXPECT_EQ(bot.shown(), "play");
  EXPECT_TRUE(store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 9)))
      << "the diary keeps every page of every life";
}

TEST(StoryProgressionEndToEnd, AnotherRunTakesTheOtherBranchesToTheLastStagesEnding) {
  Bot bot;
  ASSERT_NO_FATAL_FAILURE(bot.install());
  auto& store = bot.store();
  EXPECT_EQ(bot.shown(), "story");
  ASSERT_NO_FATAL_FAILURE(bot.beginStage(1));
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(1, 0));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(2));

  // The second branch of stage 2 leads to stage 4, then two questions in a row.
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(2, 2));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(4));
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(4, 0));
  ASSERT_NO_FATAL_FAILURE(bot.answerQuestion(4, 2, 8));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(8));
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(8, 0));
  ASSERT_NO_FATAL_FAILURE(bot.answerQuestion(8, 2, 11));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(11));
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(11, 0));
  ASSERT_NO_FATAL_FAILURE(bot.evolveInto(12));

  // The last stage's first ending; the next life that gets here sees the other one.
  ASSERT_NO_FATAL_FAILURE(bot.feedToTheGoal(12, 0));
  ASSERT_NO_FATAL_FAILURE(bot.endAndStartOver("Ending_12-1", true));
  EXPECT_TRUE(store.getBool(SaveKeys::kEnding12Switch));
  for (int n : {3, 5, 6, 7, 9, 10})
    EXPECT_FALSE(store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n)));
  for (int n : {1, 2, 4, 8, 11, 12})
    EXPECT_TRUE(store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n)));
  EXPECT_EQ(bot.shown(), "story");
  ASSERT_NO_FATAL_FAILURE(bot.beginStage(1));
}

}  // namespace
