/*
 * Plays the title scene on a launched game and checks the saved flags, the posted notifications
 * and the calls to the host after each step. The opening flags drive the flow: they start at 7 and
 * fall to 6 after the narration, 4 after the name and 0 after the help. Other cases start with the
 * opening finished or partly finished and check where the title picks up. A stepDelay has to pass
 * before the title's next step can be seen.
 */
#include "app/TitleScene.h"

#include <gtest/gtest.h>

#include "core/Tables.h"
#include "engine/base/MessageBox.h"
#include "engine/director/Director.h"
#include "tests/game/app/OpeningSteps.h"

using opening_test::OpeningGame;

namespace {

struct TitleSceneTest : ::testing::Test, OpeningGame {
  // Looks the prompt up by tag at each call, so a removed prompt gives null and not a stale
  // pointer. The title must be on stage.
  engine::Node* touchPrompt() const { return title()->getChildByTag(TitleScene::kTouchStartTag); }
  // The opening up to the answered name: the help pages are about to open.
  void playUpToTheName(const char* name) {
    launchToTitle();
    // GAMESTART alone does not open the narration; without this wait skipNarration would find it
    // hidden and fail.
    stepDelay();
    skipNarration();
    answerName(name);
  }
};

TEST_F(TitleSceneTest, TheFirstRunWalksThroughTheOpeningToTheMainScene) {
  launchToTitle();
  ASSERT_NE(title(), nullptr);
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
  // The expected texts come from the game's own word table, so rewording the table does not break
  // the test.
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
  // The count runs from the launch, so 1 means the narration was not opened a second time on the
  // way.
  EXPECT_EQ(posted(Notifications::kOpenNarration), 1u);

  // The stage-1 story calls the character by its new name.
  StoryLayer* story = game.gameScene()->storyLayer();
  h().advanceFrames(2);
  ASSERT_TRUE(story->isVisible());
  // The cast is unchecked and relies on the group's first child being a Menu; a change to that
  // layout must be followed here.
  tapMenu(*static_cast<engine::Menu*>(story->nextGroup()->getChildren().front().get()));
  EXPECT_NE(story->textLabel()->getString().find("ナギ"), std::string::npos)
      << story->textLabel()->getString();
}

TEST_F(TitleSceneTest, ARunKilledAfterTheNameResumesAtTheHelpPages) {
  playUpToTheName("ナギ");
  ASSERT_EQ(posted(Notifications::kOpenHelp), 1u);

  // Emptying both logs makes the counts below cover the second start only.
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

TEST_F(TitleSceneTest, AnEmptyNameIsSavedAndAskedForAgainWithTheHelpAtTheNextStart) {
  playUpToTheName("");
  // The default tells a saved empty name from a key that was never written.
  EXPECT_EQ(store().getString(SaveKeys::kCharacterName, "unset"), "");
  EXPECT_EQ(savedFlags(), TitleScene::kHelpBit);

  h().host().clearCalls();
  restartToTitle();
  // The saved flags hold the help bit alone. With ナギ saved, the same flags resume at the help
  // pages, so it is the empty name that brings the name bit back.
  EXPECT_EQ(title()->openingFlags(), TitleScene::kNameBit | TitleScene::kHelpBit);
  stepDelay();
  EXPECT_EQ(h().host().count("showNameInput"), 1u);
}

TEST_F(TitleSceneTest, ALaterStartWaitsForATapAndStartsOnlyOnce) {
  game.finishOpening();
  launchToTitle();
  stepDelay();
  ASSERT_NE(touchPrompt(), nullptr);
  EXPECT_EQ(posted(Notifications::kOpenNarration) + posted(Notifications::kOpenHelp), 0u);
  EXPECT_EQ(h().host().count("showNameInput"), 0u);

  // One second past the blinking, so its action has ended and only the resting state is left to
  // check.
  h().advanceSeconds(TitleScene::kTouchStartBlinkSeconds + 1);
  ASSERT_NE(title(), nullptr) << "no start without a tap";
  EXPECT_TRUE(touchPrompt()->isVisible()) << "the prompt stays shown after its blinks";
  EXPECT_EQ(touchPrompt()->getNumberOfRunningActions(), 0u);

  h().tap(GameManager::center());
  EXPECT_EQ(touchPrompt(), nullptr);
  h().advanceFrames(10);
  ASSERT_TRUE(h().director().isInTransition());
  // Kept to compare identity: a second start during the fade would put another scene in its place.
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
  h().tap(GameManager::center());
  h().advanceSeconds(1);
  EXPECT_NE(game.gameScene(), nullptr);
}

TEST_F(TitleSceneTest, ASavedOpeningFlagWithUnknownBitsDoesNotLockTheTitle) {
  game.finishOpening();
  // 8 shares no bit with the 7 of a full opening, so the title must read it as 0. The flush puts
  // it in the store before the launch.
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
      // The views are copied into strings, since they need not outlive the call.
      boxes.emplace_back(message, t);
    }
  } box;
  engine::MessageBox* previous = engine::installMessageBox(&box);
  launchToTitle();
  h().pressBack();
  // Put back before box goes out of scope, or the installed pointer would refer to a dead local.
  engine::installMessageBox(previous);
  EXPECT_EQ(box.boxes, (std::vector<std::pair<std::string, std::string>>{{"EXIT", "command"}}));
}

}  // namespace
