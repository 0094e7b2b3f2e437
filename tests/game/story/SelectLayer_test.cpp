/*
 * Takes the main scene to a question stage and checks the select layer there: pages of text first,
 * then a question whose two answers lead to different stages. The layer is reached by a real
 * evolution from full EXP; it opens hidden when the evolution ends and comes alive one frame
 * later. An answer is written to the save store and then becomes the stage of the next evolution,
 * so the tests read the store as well as the nodes. Reached stages and branch counts are seeded
 * before the stage starts.
 */
#include "story/SelectLayer.h"

#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/content/FileUtils.h"
#include "tests/game/story/StoryTestSupport.h"

using story_test::kFramesPerSecond;
using story_test::StoryGame;

namespace {

struct SelectLayerTest : ::testing::Test, StoryGame {
  SelectLayer* select() { return scene()->selectLayer(); }
  // Stages and answers are keyed by decimal strings, so stage 3 is found under "3" and its answers
  // under "1" and "2".
  const engine::PlistValue& question(int stage) {
    static const auto list = engine::loadPlist("Lists/Questions.plist");
    return *list.find(std::to_string(stage));
  }
  std::string answerText(int stage, int n) {
    return GameManager::RepraceCharacterName(
        Tables::textOf(*question(stage).find("Answers")->find(std::to_string(n)), "Answer"));
  }
  int destination(int stage, int n) {
    return Tables::intOf(*question(stage).find("Answers")->find(std::to_string(n)), "Story");
  }
  // Full EXP at a question stage whose story has been seen: the walk ends in the question.
  void walkToQuestion(int stage) {
    startAt(stage, true, true);
    // Checks the content before the walk: a stage whose record has another value here would not
    // fit these tests.
    ASSERT_EQ(Tables::intOf(record(stage), "Next"), 2);
    ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * kFramesPerSecond), 0);
    ASSERT_EQ(select()->stageNo(), stage);
    // Lets the show sequence run; before it the layer is hidden and its buttons are off.
    frames(1);
  }
};

TEST_F(SelectLayerTest, PagesComeFirstThenTheQuestionWithTwoAnswers) {
  walkToQuestion(3);
  // The array is copied, because the loaded list is a temporary that is gone at the end of this
  // statement.
  const auto pages = engine::loadPlist("Lists/Selects.plist").find("3")->find("Texts")->asArray();
  ASSERT_EQ(select()->pageCount(), int(pages.size()));
  ASSERT_GE(pages.size(), 2u);
  EXPECT_TRUE(select()->pageGroup()->isVisible());
  EXPECT_FALSE(select()->questionGroup()->isVisible());
  EXPECT_TRUE(select()->iconSprite()->isVisible());
  EXPECT_EQ(pictureOf(*select()->iconSprite()), "icon/icon_kani.png");
  EXPECT_TRUE(select()->textLabel()->isVisible());
  EXPECT_FALSE(select()->wideTextLabel()->isVisible());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(select()->getSelect(), GameManager::RepraceCharacterName(pages[i].asString()));
    EXPECT_EQ(select()->textLabel()->getString(), select()->getSelect());
    EXPECT_FALSE(select()->questionGroup()->isVisible()) << "never both at once";
    // Next also leads from the last page to the question, so as many taps are needed as there are
    // pages.
    tapMenu(*select()->nextMenu());
  }
  EXPECT_FALSE(select()->pageGroup()->isVisible());
  EXPECT_TRUE(select()->questionGroup()->isVisible());
  EXPECT_EQ(select()->questionLabel()->getString(),
            GameManager::RepraceCharacterName(Tables::textOf(question(3), "Question")));
  EXPECT_EQ(select()->questionLabel()->getString().find("[name]"), std::string::npos);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(select()->answerCaption(n)->getString(), answerText(3, n));
    // The tag carries the destination as 1000 plus the stage: for stage 3 the answers give 1006
    // and 1007. The menus around the buttons are numbered 3000 and 3001.
    EXPECT_EQ(select()->answerButton(n)->getTag(), 1000 + destination(3, n));
    EXPECT_EQ(select()->answerMenu(n)->getTag(), 2999 + n);
    // The first answer sits 10 above the centre and the second at 10 - 90 = -80, below it. Each
    // stamp follows its button, 250 to the right.
    EXPECT_EQ(select()->answerButton(n)->getPosition(),
              GameManager::center() + engine::Vec2(0, static_cast<float>(10 - 90 * (n - 1))));
    EXPECT_EQ(select()->stamp(n)->getPosition(),
              select()->answerButton(n)->getPosition() + engine::Vec2(250, 0));
  }
  EXPECT_EQ(select()->destinations(), (std::vector<std::string>{"6", "7"}));
}

TEST_F(SelectLayerTest, AnAnswerStoresItsStageClearsTheBranchCountsAndOpensThatEvolution) {
  SavedStatePasses::runFirstRunPass();
  // A count other than 0 is needed here, or the 0 expected after the answer could be a mere
  // default.
  store().setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2), 5);
  ASSERT_TRUE(store().flush());
  walkToQuestion(3);
  while (!select()->questionGroup()->isVisible()) tapMenu(*select()->nextMenu());
  tap(*select()->answerButton(2));
  EXPECT_EQ(store().getInt(SaveKeys::kChosenAnswerStage), 7);
  EXPECT_EQ(store().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2)), 0);
  // The choice and the cleared counts are already written out, so neither depends on a later
  // flush.
  EXPECT_EQ(store().pendingWriteCount(), 0u);
  EXPECT_FALSE(select()->answerMenu(1)->isEnabled()) << "the answer is final";
  frames(1);
  EXPECT_FALSE(select()->isVisible());
  // "CLOSESELECT" 0.2 s after hiding; the evolution into the chosen stage follows at once.
  const int wait = untilPosted(Notifications::kCloseSelect, kFramesPerSecond);
  // The frame run before the wait is added to it: 1 + 11 = 12, which is 0.2 s at 60 frames a
  // second.
  EXPECT_EQ(1 + wait, 12) << "frames after the answer";
  EXPECT_EQ(store().getInt(SaveKeys::kStage), 7);
  EXPECT_TRUE(scene()->evolutionLayer()->isVisible());
  EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 7)));
}

TEST_F(SelectLayerTest, AStageReachedBeforeCarriesAStamp) {
  SavedStatePasses::runFirstRunPass();
  store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 6),
                  true);  // an earlier life went this way
  ASSERT_TRUE(store().flush());
  walkToQuestion(3);
  // Answer 1 of stage 3 leads to stage 6, seeded above as reached, while answer 2 leads to stage
  // 7, which was not.
  EXPECT_TRUE(select()->stamp(1)->isVisible());
  EXPECT_FALSE(select()->stamp(2)->isVisible());
  EXPECT_EQ(select()->stamp(1)->getTag(), 5000);
  EXPECT_EQ(select()->stamp(2)->getTag(), 5001);
}

TEST_F(SelectLayerTest, ASinglePageQuestionShowsNextWhichGoesStraightToTheQuestion) {
  walkToQuestion(4);
  EXPECT_EQ(select()->pageCount(), 1);
  EXPECT_TRUE(select()->nextMenu()->isVisibleInHierarchy());
  EXPECT_FALSE(select()->iconSprite()->isVisible());
  // Stage 4 has no icon, so its text goes into the wide label instead of the one beside the icon.
  EXPECT_TRUE(select()->wideTextLabel()->isVisible());
  EXPECT_FALSE(select()->textLabel()->isVisible());
  tapMenu(*select()->nextMenu());
  EXPECT_TRUE(select()->questionGroup()->isVisible());
  EXPECT_FALSE(select()->pageGroup()->isVisible());
}

TEST_F(SelectLayerTest, TwoQuestionStagesInOneRunEachFindTheirAnswersBySlot) {
  walkToQuestion(4);
  answer(2);  // toward stage 8, itself a question stage
  EXPECT_EQ(store().getInt(SaveKeys::kChosenAnswerStage), 8);
  closeEvolution();
  ASSERT_EQ(scene()->stageNo(), 8);
  frames(1);
  // The intermission and the story of stage 8 come first and hold the scene, so both have to be
  // over before feeding can go on.
  skipIntermission();
  readStory();

  // One below exp(8), so that the feeding that follows completes the stage without a long run.
  store().setFloat(SaveKeys::kExp, float(exp(8) - 1));
  ASSERT_TRUE(feedWithin(60));
  ASSERT_GE(untilPosted(Notifications::kEndEvolution, 10 * kFramesPerSecond), 0);
  frames(1);
  ASSERT_TRUE(select()->isVisible());
  EXPECT_EQ(select()->stageNo(), 8);
  // Everything shown must now belong to stage 8, with nothing left from stage 4. The destinations
  // 10 and 11 give the tags 1010 and 1011.
  EXPECT_EQ(select()->destinations(), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(select()->answerButton(1)->getTag(), 1010);
  EXPECT_EQ(select()->answerButton(2)->getTag(), 1011);
  EXPECT_EQ(select()->answerCaption(1)->getString(), answerText(8, 1));
  // The test does not set whether stage 11 was reached, so the stamp is compared with the store
  // and not with a fixed value.
  EXPECT_TRUE(select()->stamp(2)->isVisible() ==
              store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 11)));
  answer(1);
  EXPECT_EQ(store().getInt(SaveKeys::kChosenAnswerStage), 10);
  EXPECT_EQ(store().getInt(SaveKeys::kStage), 10);
}

TEST_F(SelectLayerTest, ATapBeforeTheShowSequenceRanDoesNothing) {
  startAt(4, true, true);
  ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * kFramesPerSecond), 0);
  // Opened in this frame: hidden, and its buttons still off.
  EXPECT_FALSE(select()->nextMenu()->isEnabled());
  // This tap must be dropped and not kept for later: the page is still 0 after it, and the single
  // tap in the next frame leads to 1.
  tapMenu(*select()->nextMenu());
  EXPECT_TRUE(select()->pageGroup()->isVisible());
  EXPECT_EQ(select()->pageIndex(), 0);
  frames(1);
  EXPECT_TRUE(select()->nextMenu()->isEnabled());
  tapMenu(*select()->nextMenu());
  // Stage 4 has one page, so index 1 lies just past the last page and stands for the question.
  EXPECT_EQ(select()->pageIndex(), 1);
}

}  // namespace
