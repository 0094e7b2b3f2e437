/*
 * Plays the title scene from launch to main scene against a real coin server and a scripted host.
 * A first run goes through narration, name input and help, and each finished step clears its bit
 * in the saved opening flags, so a restart resumes at the first step left. Once no bits are left,
 * the title waits for a tap instead. Most steps come 0.2 s after the one before, so the tests call
 * stepDelay() before they look for the next.
 */
#include "app/TitleScene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Tables.h"
#include "engine/base/MessageBox.h"
#include "engine/director/Director.h"
#include "engine/text/Label.h"
#include "tests/game/app/OpeningSteps.h"

using opening_test::OpeningGame;

namespace {

// Each test gets its own game and server from OpeningGame, whose constructor has pointed the game
// at the server before the test body launches anything.
struct TitleSceneTest : ::testing::Test, OpeningGame {
  // Null while the prompt is not on the title, which the tests use to tell that it was taken away
  // by a tap.
  engine::Node* touchPrompt() const { return title()->getChildByTag(TitleScene::kTouchStartTag); }
  // The opening up to the answered name: the help pages are about to open.
  void playUpToTheName(const char* name) {
    launchToTitle();
    // The narration opens only after this delay. Without it, skipNarration() would find the layer
    // still hidden and fail.
    stepDelay();
    skipNarration();
    answerName(name);
  }
};

TEST_F(TitleSceneTest, TheFirstRunWalksThroughTheOpeningToTheMainScene) {
  launchToTitle();
  ASSERT_NE(title(), nullptr);
  // Three steps are open, one bit each. The value falls from 7 to 6 after the narration, to 4
  // after the name and to 0 after the help.
  EXPECT_EQ(savedFlags(), 7);
  EXPECT_EQ(title()->openingFlags(), 7);
  EXPECT_EQ(posted(Notifications::kGameStart), 1u);
  EXPECT_EQ(h().host().count("initAds"), 1u) << "the advertising views come with the title";
  EXPECT_EQ(posted(Notifications::kOpenNarration), 0u) << "0.2 s after GAMESTART";

  stepDelay();
  EXPECT_EQ(postedText(Notifications::kOpenNarration), "Opening");
  h().tap(GameManager::center());  // taps do nothing during the opening
  EXPECT_FALSE(h().director().isInTransition());

  skipNarration();
  EXPECT_EQ(savedFlags(), 6);
  // The offered name and the question are compared with the word table itself, so a change of
  // wording there does not break the test.
  const engine::PlistValue words = Tables::loadWordTable();
  const auto* input = h().host().lastCall("showNameInput");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->text(0), Tables::textOf(words, "DefName"));
  EXPECT_EQ(input->text(1), Tables::textOf(words, "InputName"));

  answerName("ナギ");
  EXPECT_EQ(postedText(Notifications::kCloseInputName), "ナギ");
  EXPECT_EQ(store().getString(SaveKeys::kCharacterName), "ナギ");
  EXPECT_EQ(savedFlags(), 4);
  EXPECT_EQ(posted(Notifications::kOpenHelp), 1u);

  readHelpAndClose();
  EXPECT_EQ(posted(Notifications::kCloseHelp), 1u);
  EXPECT_EQ(savedFlags(), 0);
  EXPECT_TRUE(title()->isStarting());
  stepDelay();  // the launch placement has nothing to show yet and completes at once
  ASSERT_NE(game.gameScene(), nullptr);
  EXPECT_EQ(posted(Notifications::kOpenNarration), 1u);

  // The stage-1 story calls the character by its new name.
  StoryLayer* story = game.gameScene()->storyLayer();
  h().advanceFrames(2);
  ASSERT_TRUE(story->isVisible());
  // The new name is looked for on the page that follows one tap on the story's next button.
  tapMenu(*static_cast<engine::Menu*>(story->nextGroup()->getChildren().front().get()));
  EXPECT_NE(story->textLabel()->getString().find("ナギ"), std::string::npos)
      << story->textLabel()->getString();
}

TEST_F(TitleSceneTest, ARunKilledAfterTheNameResumesAtTheHelpPages) {
  playUpToTheName("ナギ");
  ASSERT_EQ(posted(Notifications::kOpenHelp), 1u);

  // Cleared so that the counts below cover the second run only. The first run already opened the
  // narration, the name input and the help once each.
  h().posted().clear();
  h().host().clearCalls();
  restartToTitle();  // the saved state as the store file has it
  EXPECT_EQ(title()->openingFlags(), TitleScene::kHelpBit);
  EXPECT_EQ(store().getString(SaveKeys::kCharacterName), "ナギ");
  stepDelay();
  EXPECT_EQ(posted(Notifications::kOpenNarration), 0u);
  EXPECT_EQ(h().host().count("showNameInput"), 0u);
  EXPECT_EQ(posted(Notifications::kOpenHelp), 1u);

  readHelpAndClose();
  stepDelay();
  EXPECT_NE(game.gameScene(), nullptr);
}

// A cancelled prompt, an empty name and a name of spaces all keep the name the prompt offered,
// and a kept name is not asked for again.
struct NoNameGiven : TitleSceneTest, ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(NoNameGiven, ThePromptsNameIsKeptAndNotAskedForAgain) {
  launchToTitle();
  stepDelay();
  skipNarration();
  ASSERT_EQ(h().host().count("showNameInput"), 1u);
  h().host().answerText("showNameInput", GetParam());
  stepDelay();
  const std::string defaultName = Tables::textOf(Tables::loadWordTable(), "DefName");
  // An empty default would let the two comparisons below pass even if no name had been kept.
  ASSERT_FALSE(defaultName.empty());
  EXPECT_EQ(postedText(Notifications::kCloseInputName), defaultName);
  EXPECT_EQ(store().getString(SaveKeys::kCharacterName), defaultName);
  EXPECT_EQ(savedFlags(), TitleScene::kHelpBit);

  h().host().clearCalls();
  restartToTitle();
  EXPECT_EQ(title()->openingFlags(), TitleScene::kHelpBit);
  stepDelay();
  EXPECT_EQ(h().host().count("showNameInput"), 0u);
}

// No value stands for the cancelled prompt. The last answer puts a full-width space between two
// plain ones, so trimming ASCII spaces alone would leave a name behind.
INSTANTIATE_TEST_SUITE_P(Answers, NoNameGiven,
                         ::testing::Values(std::nullopt, std::string(), std::string(" \u3000 ")));

// The labels a player can see that still hold the name's placeholder.
void collectPlaceholders(const engine::Node& node, std::vector<std::string>& found) {
  // A hidden node hides everything under it, so its children are not searched even if they are
  // marked visible themselves.
  if (!node.isVisible()) return;
  if (const auto* label = dynamic_cast<const engine::Label*>(&node)) {
    if (label->getString().find("[name]") != std::string::npos) {
      found.push_back(label->getString());
    }
  }
  for (const auto& child : node.getChildren()) collectPlaceholders(*child, found);
}

TEST_F(TitleSceneTest, AfterACancelledNameNoScreenShowsThePlaceholder) {
  launchToTitle();
  stepDelay();
  skipNarration();
  h().host().answerText("showNameInput", nullptr);
  stepDelay();
  readHelpAndClose();
  stepDelay();
  GameScene* scene = game.gameScene();
  ASSERT_NE(scene, nullptr);
  std::vector<std::string> found;
  // Lets two frames pass, then searches the whole running scene. The message is built only on
  // failure, when found has just grown, so back() is never called on an empty list.
  const auto look = [&](const char* where) {
    h().advanceFrames(2);
    const std::size_t before = found.size();
    collectPlaceholders(*h().scene(), found);
    EXPECT_EQ(found.size(), before) << where << ": " << found.back();
  };
  // Marks each stage as reached on the way, so the book opened after this loop finds all of them
  // set.
  for (int stage = 1; stage <= SaveKeys::kStages; ++stage) {
    store().setInt(SaveKeys::kStage, stage);
    store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage), true);
    StoryLayer* story = scene->storyLayer();
    story->open(stage);
    // Looks at every page but taps once less than there are pages: three pages mean three looks
    // and two taps.
    for (int page = 0; page < story->pageCount(); ++page) {
      look("a story page");
      if (page + 1 < story->pageCount()) {
        tapMenu(*static_cast<engine::Menu*>(story->nextGroup()->getChildren().front().get()));
      }
    }
    story->setVisible(false);
    scene->evolutionLayer()->open(stage, stage, stage);
    h().advanceSeconds(9);
    look("the evolution");
    scene->evolutionLayer()->setVisible(false);
  }
  h().engine().notificationCenter().post(Notifications::kOpenBook);
  for (int page = 0; page < SaveKeys::kStages; ++page) {
    look("a diary page");
    // The button for the next page is tapped only while it shows, so the loop may run for all
    // stages without knowing where the pages end.
    if (scene->bookLayer()->rightMenu()->isVisible()) tapMenu(*scene->bookLayer()->rightMenu());
    h().advanceSeconds(1);
  }
  scene->bookLayer()->setVisible(false);
  h().engine().notificationCenter().post(Notifications::kOpenReview, std::string("1"));
  look("the review");
  scene->reviewLayer()->setVisible(false);
  for (int stage : {9, 10, 11, 12}) {
    store().setInt(SaveKeys::kStage, stage);
    scene->endingLayer()->open(true);
    h().advanceSeconds(3);
    look("an ending");
  }
  EXPECT_TRUE(found.empty());
}

TEST_F(TitleSceneTest, ALaterStartWaitsForATapAndStartsOnlyOnce) {
  game.finishOpening();
  launchToTitle();
  stepDelay();
  ASSERT_NE(touchPrompt(), nullptr);
  // Both counts are unsigned, so a sum of 0 proves that neither was posted.
  EXPECT_EQ(posted(Notifications::kOpenNarration) + posted(Notifications::kOpenHelp), 0u);
  EXPECT_EQ(h().host().count("showNameInput"), 0u);

  h().advanceSeconds(TitleScene::kTouchStartBlinkSeconds + 1);
  ASSERT_NE(title(), nullptr) << "no start without a tap";
  EXPECT_TRUE(touchPrompt()->isVisible()) << "the prompt stays shown after its blinks";
  EXPECT_EQ(touchPrompt()->getNumberOfRunningActions(), 0u);

  h().tap(GameManager::center());
  EXPECT_EQ(touchPrompt(), nullptr);
  h().advanceFrames(10);
  ASSERT_TRUE(h().director().isInTransition());
  // The running scene is now the fade itself. If the second tap began another start, a different
  // scene would be running a frame later.
  const engine::Scene* fade = h().scene();
  h().tap(GameManager::center());  // during the fade
  h().advanceFrames(1);
  EXPECT_EQ(h().scene(), fade);
  h().advanceSeconds(1);
  ASSERT_NE(game.gameScene(), nullptr);
  EXPECT_EQ(store().getInt(SaveKeys::kMainSceneCount), 1) << "one main scene was built";
}

TEST_F(TitleSceneTest, WithTheOpeningDoneATapStartsTheGameEvenBeforeGameStart) {
  game.finishOpening();
  launchToTitle();
  // Tapped without stepDelay(), so the tap falls before the title's next step is due.
  h().tap(GameManager::center());
  h().advanceSeconds(1);
  EXPECT_NE(game.gameScene(), nullptr);
}

TEST_F(TitleSceneTest, ASavedOpeningFlagWithUnknownBitsDoesNotLockTheTitle) {
  game.finishOpening();
  // 8 lies outside the three known bits of 7, so the title must read it as 0, an opening already
  // done.
  store().setInt(SaveKeys::kOpeningFlags, 8);
  ASSERT_TRUE(store().flush());
  launchToTitle();
  EXPECT_EQ(title()->openingFlags(), 0);
  stepDelay();
  EXPECT_NE(touchPrompt(), nullptr);
  h().tap(GameManager::center());
  h().advanceSeconds(1);
  EXPECT_NE(game.gameScene(), nullptr);
}

TEST_F(TitleSceneTest, TheBackKeyAsksTheHostToLeave) {
  struct Recorder : engine::MessageBox {
    std::vector<std::pair<std::string, std::string>> boxes;
    void showMessageBox(std::string_view message, std::string_view t) override {
      boxes.emplace_back(message, t);
    }
  } box;
  engine::MessageBox* previous = engine::installMessageBox(&box);
  launchToTitle();
  h().pressBack();
  engine::installMessageBox(previous);
  // The recorder is in place from before the launch, so the comparison also demands that no other
  // box came up on the way to the title.
  EXPECT_EQ(box.boxes, (std::vector<std::pair<std::string, std::string>>{{"EXIT", "command"}}));
}

}  // namespace
