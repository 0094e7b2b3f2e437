/*
 * Drives the diary through taps in a running game and checks which pages it offers, what a page
 * shows, how it closes and what its share buttons send. The menu tests set up the saved progress
 * first and open the diary afterwards, because its pages follow from the stages flagged as
 * reached. FromStoryTest arrives from the end of a story instead, which changes what the close
 * posts. Pages are checked by stage number as well as by index, since a life can skip stages and
 * the two then differ.
 */
#include "story/BookLayer.h"

#include <gtest/gtest.h>

#include "engine/content/FileUtils.h"
#include "tests/game/ui/SideScreenSupport.h"

using side_screen_test::SideScreenGame;

namespace {

struct BookLayerTest : ::testing::Test, SideScreenGame {
  BookLayer* book() { return scene()->bookLayer(); }
  // The menu's diary entry, then the frame that shows the diary.
  void openFromMenu() {
    tapButton(GameScene::kMenu);
    frames(1);
    tapMenu(*scene()->menuLayer()->entryMenu(0));
    frames(1);
    ASSERT_TRUE(book()->isVisible());
    ASSERT_TRUE(book()->closeMenu()->isEnabled());
  }
  // Any tag other than kLeftTag turns to the right. The tap goes to the arrow itself, so the page
  // changes the way it does for a player.
  void turn(int tag) {
    tapMenu(tag == BookLayer::kLeftTag ? *book()->leftMenu() : *book()->rightMenu());
  }
  // Builds the expected text from the plist: a line break before each line and one more at the
  // end, so the lines "a" and "b" give "\na\nb\n". The leading break is the empty first line that
  // the scroll check allows for.
  std::string episode(int stage) {
    std::string body;
    const auto news = engine::loadPlist("Lists/News.plist");
    for (const auto& line : news.find(std::to_string(stage))->find("Texts")->asArray()) {
      body += "\n" + GameManager::RepraceCharacterName(line.asString());
    }
    return body + "\n";
  }
  // The stages of every page, read by turning from the first page to the last.
  std::vector<int> pagesFromFirst() {
    while (book()->leftMenu()->isVisible()) turn(BookLayer::kLeftTag);
    // The first page has no turn leading to it, so it is entered by hand and each later one after
    // its turn. Both loops rely on an arrow being hidden at its end of the diary. The walk leaves
    // the diary on its last page, which callers may build on.
    std::vector<int> stages{book()->stageNo()};
    while (book()->rightMenu()->isVisible()) {
      turn(BookLayer::kRightTag);
      stages.push_back(book()->stageNo());
    }
    return stages;
  }
};

TEST_F(BookLayerTest, OnePagePerStageReachedInAnyLifeInOrderOpenedAtTheCurrentStage) {
  // The current stage counts as reached too, so the pages are 1, 2, 4, 7 and 9. Indexes start at
  // 0, which puts stage 7 at 3 and the last page at 4.
  standIn(7);
  // Earlier lives went 1, 2, 4 and 9; this one stands in 7.
  setReached({1, 2, 4, 9});
  openFromMenu();
  EXPECT_FALSE(book()->openedFromStory());
  EXPECT_EQ(book()->stageNo(), 7);
  EXPECT_EQ(book()->pageIndex(), 3);
  EXPECT_EQ(book()->lastPage(), 4);
  EXPECT_EQ(pagesFromFirst(), (std::vector<int>{1, 2, 4, 7, 9}));
  // On the last page: no way on, a way back.
  EXPECT_FALSE(book()->rightMenu()->isVisible());
  EXPECT_TRUE(book()->leftMenu()->isVisible());
  EXPECT_EQ(book()->pageIndex(), 4);
}

TEST_F(BookLayerTest, APageShowsItsStagesTitlesPictureAndWholeEpisodeFromTheTop) {
  standIn(4);
  setReached({2, 3});
  openFromMenu();
  // The order follows the turn to the left at the end of the body: the diary opens at stage 4, and
  // one turn back shows 3.
  for (int stage : {4, 3}) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(book()->stageNo(), stage);
    EXPECT_EQ(book()->titleLabel()->getString(),
              GameManager::RepraceCharacterName(Tables::textOf(record(stage), "Title")));
    EXPECT_EQ(book()->evolutionTitleLabel()->getString(),
              GameManager::RepraceCharacterName(Tables::textOf(record(stage), "EvolutionTitle")));
    EXPECT_EQ(book()->titleLabel()->getString().find("[name]"), std::string::npos);
    EXPECT_EQ(pictureOf(*book()->pagePicture()), "sns/sns_" + std::to_string(stage) + ".jpg");
    EXPECT_EQ(book()->bodyLabel()->getString(), episode(stage));
    // The text starts at the top, wherever the last page was scrolled to (its empty first
    // line a little above the view).
    const float height = book()->scrollView()->getScrollContentSize().height;
    const float view = book()->scrollView()->getViewSize().height;
    EXPECT_FLOAT_EQ(book()->bodyLabel()->getContentSize().height, height);
    // An offset of view - height lines up the top of the text with the top of the view, and 10
    // more pushes it up by that much. With a view of 200 and a text of 500 that is -290 instead of
    // -300.
    EXPECT_FLOAT_EQ(book()->scrollView()->getContentOffset().y, view + 10 - height);
    EXPECT_GT(height, book()->scrollView()->getViewSize().height) << "a long episode scrolls";
    EXPECT_LE(book()->bodyLabel()->getContentSize().width,
              book()->scrollView()->getViewSize().width);
    // Scrolls to the bottom of the text before turning, so the next round fails if the new page
    // keeps the old offset.
    book()->scrollView()->setContentOffset({0, 0});
    turn(BookLayer::kLeftTag);
  }
}

TEST_F(BookLayerTest, WithOnlyStageOneReachedThereIsOnePageAndNoArrow) {
  standIn(1);
  openFromMenu();
  EXPECT_EQ(book()->lastPage(), 0);
  EXPECT_EQ(book()->stageNo(), 1);
  EXPECT_FALSE(book()->leftMenu()->isVisible());
  EXPECT_FALSE(book()->rightMenu()->isVisible());
}

TEST_F(BookLayerTest, AfterARebirthEveryEarlierPageStaysAndTheDiaryOpensAtStageOne) {
  standIn(1);
  // The current stage is 1 again while the flags of the earlier life remain, so the opening page
  // is the first of six and the rest lie ahead of it.
  setReached({1, 2, 3, 5, 8, 12});
  openFromMenu();
  EXPECT_EQ(book()->pageIndex(), 0);
  EXPECT_EQ(book()->stageNo(), 1);
  EXPECT_EQ(pagesFromFirst(), (std::vector<int>{1, 2, 3, 5, 8, 12}));
}

TEST_F(BookLayerTest, ACurrentStageWithoutItsFlagOpensOnTheLastPageReachedBeforeIt) {
  // A saved state edited by hand: stage 5 current, but only 1 and 3 flagged.
  standIn(1);
  setReached({3});
  // Written straight to the save, without the flag that reaching a stage sets. The pages are then
  // 1 and 3, and the diary has to fall back to index 1, the nearest page below 5.
  store().setInt(SaveKeys::kStage, 5);
  ASSERT_TRUE(store().flush());
  openFromMenu();
  EXPECT_EQ(book()->lastPage(), 1);
  EXPECT_EQ(book()->pageIndex(), 1);
  EXPECT_EQ(book()->stageNo(), 3);
  EXPECT_FALSE(book()->rightMenu()->isVisible()) << "no page past the last";
  EXPECT_EQ(pagesFromFirst(), (std::vector<int>{1, 3}));
}

TEST_F(BookLayerTest, ClosedFromTheMenuItTellsTheMainSceneCloseBook) {
  standIn(3);
  openFromMenu();
  tapMenu(*book()->closeMenu());
  // Checked before a frame has run: the button goes dead with the tap itself, so a second tap
  // cannot close the diary twice.
  EXPECT_FALSE(book()->closeMenu()->isEnabled());
  frames(1);
  EXPECT_EQ(h().posted().count(Notifications::kCloseBook), 1u);
  EXPECT_EQ(h().posted().count(Notifications::kCloseBookWithEvo), 0u);
  EXPECT_FALSE(book()->isVisible());
  EXPECT_FALSE(scene()->popupOpen());
}

// Reaches the diary through the last page of a story. The main scene still has work to do after
// that story, so the close must post kCloseBookWithEvo and not the kCloseBook of the menu.
struct FromStoryTest : BookLayerTest {
  // Stage 2's story read to its last page and handed over to the diary.
  void openFromStory() {
    startAt(2, false, false);
    frames(1);
    skipIntermission();
    StoryLayer* story = scene()->storyLayer();
    ASSERT_GE(until([&] { return story->isVisible() && story->closeMenu()->isEnabled(); }, 5), 0);
    // The next button is shown as long as pages remain; on the last page the diary button is
    // tapped instead. Both groups hold their menu as the first child.
    while (story->nextGroup()->isVisible()) {
      tapMenu(*static_cast<engine::Menu*>(story->nextGroup()->getChildren().front().get()));
    }
    tapMenu(*static_cast<engine::Menu*>(story->diaryGroup()->getChildren().front().get()));
    frames(1);
    ASSERT_TRUE(book()->isVisible());
    ASSERT_TRUE(book()->closeMenu()->isEnabled());
  }
};

TEST_F(FromStoryTest, TheStorysDiaryOpensAtItsStageAndTheCloseLetsTheMainSceneFinish) {
  openFromStory();
  EXPECT_TRUE(book()->openedFromStory());
  EXPECT_EQ(book()->stageNo(), 2);
  EXPECT_TRUE(scene()->popupOpen());
  // Counted before the close, so that an interstitial from the way here does not pass for the one
  // that follows it.
  const std::size_t interstitials = host->count("showInterstitial");
  tapMenu(*book()->closeMenu());
  frames(1);
  EXPECT_EQ(h().posted().count(Notifications::kCloseBookWithEvo), 1u);
  EXPECT_EQ(h().posted().count(Notifications::kCloseBook), 0u);
  EXPECT_EQ(h().posted().count(Notifications::kCloseStory), 0u);
  EXPECT_FALSE(scene()->storyLayer()->isVisible());
  // Stage 2 is past the first: the main scene follows with its interstitial.
  EXPECT_EQ(host->count("showInterstitial"), interstitials + 1);
}

TEST_F(FromStoryTest, AReviewRequestHeldBackForTheDiaryOpensInsteadOfTheClose) {
  openFromStory();
  // Set once the diary is already open, so it is the close that has to find the flag in the save.
  store().setBool(SaveKeys::kReviewHeldBack, true);
  ASSERT_TRUE(store().flush());
  tapMenu(*book()->closeMenu());
  EXPECT_FALSE(book()->isVisible()) << "hidden at once";
  const auto* object = h().posted().last(Notifications::kOpenReview);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(std::get<std::string>(*object), "1");
  // Two frames would bring out a close notification sent late, which would free the scene
  // underneath the review screen.
  frames(2);
  EXPECT_EQ(h().posted().count(Notifications::kCloseBookWithEvo), 0u);
  EXPECT_EQ(h().posted().count(Notifications::kCloseBook), 0u);
  EXPECT_TRUE(scene()->popupOpen()) << "the review screen's close frees the scene";
  EXPECT_TRUE(scene()->reviewLayer()->isVisible());
}

TEST_F(BookLayerTest, ASharesThePagesStageWithoutABonusAndTheDiaryStaysOpen) {
  standIn(5);
  setReached({2});
  openFromMenu();
  // Turns away from the current stage 5, so that the stage sent with a share can tell the page
  // shown from the stage the player stands in.
  turn(BookLayer::kLeftTag);
  ASSERT_EQ(book()->stageNo(), 2);
  EXPECT_EQ(tagsOf(*book()->shareMenu()), (std::vector<int>{4, 5, 6}));
  struct Share {
    int tag;
    const char* method;
    const char* word;
  };
  for (const Share& s : {Share{BookLayer::kLineTag, "postToLine", "Line"},
                         Share{BookLayer::kTwitterTag, "postToTwitter", "Twitter"},
                         Share{BookLayer::kFacebookTag, "postToFacebook", "Facebook"}}) {
    SCOPED_TRACE(s.method);
    tap(*itemTagged(*book()->shareMenu(), s.tag));
    const auto* call = host->lastCall(s.method);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->text(0), word(s.word));
    EXPECT_EQ(call->integer(1), 2) << "the page's stage, not the current one";
    EXPECT_FALSE(call->flag(2));
    // Reports the share as done, the outcome that could earn a bonus if any did; the diary must
    // neither note one nor close.
    host->answer(s.method, 1);
    EXPECT_FALSE(store().getBool(SaveKeys::kBonusPending)) << "a diary share earns nothing";
    EXPECT_TRUE(book()->isVisible());
  }
  EXPECT_EQ(h().posted().count(Notifications::kEndShare), 0u);
}

TEST_F(BookLayerTest, WithoutAnyServiceTheShareRowIsEmpty) {
  // Switched off before the diary is opened. The row must then have no children at all, not
  // buttons that are merely hidden or disabled.
  for (const char* query : {"isLineEnabled", "isTwitterEnabled", "isFacebookEnabled"}) {
    host->setFlag(query, false);
  }
  standIn(3);
  openFromMenu();
  EXPECT_TRUE(book()->shareMenu()->getChildren().empty());
}

}  // namespace
