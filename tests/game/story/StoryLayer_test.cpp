/*
 * Opens the story layer through the main scene and checks how it pages through a stage's text and
 * whom it hands control to at the end. Close gives the scene back with kCloseStory, the diary
 * button posts kOpenBookWithEvo with the stage, and at stage 2 with Aux1 on Close posts
 * kOpenReview instead. The tests tell these ways apart by the notifications in the harness's log.
 * The layer is shown and takes taps only from the frame after its opening, and at stage 2 an
 * intermission comes before it and has to be skipped.
 */
#include "story/StoryLayer.h"

#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/content/FileUtils.h"
#include "server/VcManager.h"
#include "tests/game/story/StoryTestSupport.h"

using story_test::kName;
using story_test::StoryGame;

namespace {

// StoryGame is a base and so is built before the members, which lets the initializer of diary use
// h() already.
struct StoryLayerTest : ::testing::Test, StoryGame {
  // A listener of the test's beside the main scene's diary.
  engine::NotificationCenter::Subscription diary = h().engine().notificationCenter().subscribe(
      Notifications::kOpenBookWithEvo, [](const auto&) {});

  StoryLayer* story() { return scene()->storyLayer(); }
  engine::Menu& nextMenu() {
    // Relies on the menu being the first child of its group; the caption comes last. A child added
    // in front of the menu would break this cast and the one in diaryMenu.
    return *static_cast<engine::Menu*>(story()->nextGroup()->getChildren().front().get());
  }
  engine::Menu& diaryMenu() {
    return *static_cast<engine::Menu*>(story()->diaryGroup()->getChildren().front().get());
  }
  std::vector<std::string> pagesOf(int stage) {
    std::vector<std::string> pages;
    // The list needs a name of its own, because the loop reads the pages through pointers into it.
    const auto news = engine::loadPlist("Lists/News.plist");
    for (const auto& p : news.find(std::to_string(stage))->find("Texts")->asArray()) {
      pages.push_back(GameManager::RepraceCharacterName(p.asString()));
    }
    return pages;
  }
  // A fresh installation with a name: the first frame opens the stage-1 story.
  void freshStart() {
    SavedStatePasses::runFirstRunPass();
    // All of this has to be in the store before the launch, since the very first frame already
    // decides to open the story.
    store().setString(SaveKeys::kCharacterName, kName);
    ASSERT_TRUE(store().flush());
    game.launch();
    frames(1);
  }
};

TEST_F(StoryLayerTest, AFreshInstallationOpensTheStageOneStoryAtOnceAndHoldsTheScene) {
  freshStart();
  // The mark is saved at the opening, before a single page has been read.
  EXPECT_TRUE(store().getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1)));
  EXPECT_TRUE(scene()->popupOpen());
  EXPECT_FALSE(scene()->isMenuEnabled());
  EXPECT_FALSE(scene()->endingLayer()->isVisible()) << "no intermission before stage 1";
  EXPECT_EQ(story()->stageNo(), 1);
  EXPECT_EQ(story()->pageIndex(), 0);
  // The stage's music stays off while the story is open and starts when it closes.
  EXPECT_EQ(game.audio().musicState(), engine::RecordingAudioEngine::MusicState::Stopped);
  // Shown by the next frame, and only then are its buttons live.
  EXPECT_FALSE(story()->isVisible());
  EXPECT_FALSE(story()->closeMenu()->isEnabled());
  frames(1);
  EXPECT_TRUE(story()->isVisible());
  EXPECT_TRUE(story()->closeMenu()->isEnabled());
}

TEST_F(StoryLayerTest, PagesTurnToTheLastWhereCloseAndDiaryReplaceNext) {
  freshStart();
  frames(1);
  const auto pages = pagesOf(1);
  ASSERT_EQ(story()->pageCount(), int(pages.size()));
  ASSERT_GE(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const bool last = i + 1 == pages.size();
    EXPECT_EQ(story()->textLabel()->getString(), pages[i]);
    // Both boxes receive every page; the icon decides only which of them is visible.
    EXPECT_EQ(story()->wideTextLabel()->getString(), pages[i]);
    EXPECT_EQ(story()->textLabel()->getString().find("[name]"), std::string::npos);
    EXPECT_EQ(story()->closeMenu()->isVisible(), last);
    EXPECT_EQ(story()->diaryGroup()->isVisible(), last);
    EXPECT_EQ(story()->nextGroup()->isVisible(), !last);
    // The last page has no Next, so a story of three pages takes two taps.
    if (!last) tapMenu(nextMenu());
  }
  // The diary button's caption is the word table's.
  auto* caption = dynamic_cast<engine::Label*>(story()->diaryGroup()->getChildren().back().get());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->getString(), Tables::textOf(Tables::loadWordTable(), "Diary"));
}

TEST_F(StoryLayerTest, ClosingPostsCloseStoryAndGivesTheSceneBackWithItsMusic) {
  freshStart();
  readStory();
  EXPECT_EQ(h().posted().count(Notifications::kCloseStory), 1u);
  EXPECT_EQ(h().posted().count(Notifications::kOpenReview), 0u);
  EXPECT_FALSE(story()->isVisible());
  EXPECT_FALSE(story()->closeMenu()->isEnabled());
  EXPECT_FALSE(scene()->popupOpen());
  EXPECT_TRUE(scene()->isMenuEnabled());
  EXPECT_EQ(game.audio().musicState(), engine::RecordingAudioEngine::MusicState::Playing);
  EXPECT_EQ(game.audio().musicFile(), "Sounds/bgm/" + Tables::textOf(record(1), "Bgm"));
  // Shown once per life: the next frames go on feeding.
  frames(30);
  EXPECT_FALSE(story()->isVisible());
  EXPECT_FALSE(scene()->popupOpen());
}

TEST_F(StoryLayerTest, WithAnIconTheTextSitsBesideItWithoutOneTheWideBoxIsUsed) {
  struct Case {
    int stage;
    std::string icon;
  };
  // The scene starts once and the stages are then opened by direct calls, which spares an
  // evolution for each case.
  startAt(1, true, false);
  for (const Case& c :
       {Case{1, "icon/icon_dancho.png"}, Case{2, ""}, Case{3, "icon/icon_kani.png"}, Case{7, ""}}) {
    SCOPED_TRACE(c.stage);
    // Compares the table with the case first, so that changed content fails here and is not taken
    // for an error of the layer.
    ASSERT_EQ(Tables::textOf(record(c.stage), "Icon").empty(), c.icon.empty());
    story()->open(c.stage);
    frames(1);
    EXPECT_EQ(story()->pageIndex(), 0) << "every opening starts at the first page";
    EXPECT_EQ(story()->textLabel()->getString(), pagesOf(c.stage).front());
    EXPECT_EQ(story()->iconSprite()->isVisible(), !c.icon.empty());
    EXPECT_EQ(story()->textLabel()->isVisible(), !c.icon.empty());
    EXPECT_EQ(story()->wideTextLabel()->isVisible(), c.icon.empty());
    if (!c.icon.empty()) {
      EXPECT_EQ(pictureOf(*story()->iconSprite()), c.icon);
    }
    // Leaves the first page on purpose: the next case can then show that open goes back to page 0.
    tapMenu(nextMenu());
    EXPECT_EQ(story()->pageIndex(), 1);
  }
  // The two boxes, 0.8 of the frame wide, hang from their top edge inside the frame so a long
  // page grows towards the buttons, never over the border.
  EXPECT_FLOAT_EQ(story()->textLabel()->getDimensions().width, 580 * 0.8f);
  EXPECT_FLOAT_EQ(story()->wideTextLabel()->getDimensions().width, 580 * 0.8f);
  // With the anchor at the top, 112 and 118 are the heights of the upper edges above the centre.
  // The shift of 80 to the right leaves room for the icon.
  EXPECT_EQ(story()->textLabel()->getPosition(), GameManager::center() + engine::Vec2(80, 112));
  EXPECT_EQ(story()->wideTextLabel()->getPosition(), GameManager::center() + engine::Vec2(10, 118));
  EXPECT_EQ(story()->textLabel()->getAnchorPoint(), engine::Vec2(0.5f, 1));
}

TEST_F(StoryLayerTest, TheMainScenesDiaryTakesTheHandOverSoTheLastPageAlwaysOffersIt) {
  // Drops the fixture's own listener, so that the observer counted below cannot be the test's.
  diary.reset();
  freshStart();
  frames(1);
  EXPECT_GE(h().engine().notificationCenter().observerCount(Notifications::kOpenBookWithEvo), 1u);
  while (story()->nextGroup()->isVisible()) tapMenu(nextMenu());
  EXPECT_TRUE(story()->closeMenu()->isVisible());
  EXPECT_TRUE(story()->diaryGroup()->isVisible());
}

TEST_F(StoryLayerTest, TheDiaryButtonHandsOverToTheDiaryAtThisStage) {
  startAt(2, false, false);
  frames(1);
  skipIntermission();
  frames(1);
  ASSERT_TRUE(story()->isVisible());
  ASSERT_EQ(story()->stageNo(), 2);
  while (story()->nextGroup()->isVisible()) tapMenu(nextMenu());
  tapMenu(diaryMenu());
  EXPECT_FALSE(story()->isVisible()) << "hidden at once";
  EXPECT_FALSE(story()->closeMenu()->isEnabled());
  const auto* object = h().posted().last(Notifications::kOpenBookWithEvo);
  ASSERT_NE(object, nullptr);
  // The stage travels as a string, in the same form as the keys of the lists.
  EXPECT_EQ(std::get<std::string>(*object), "2");
  // Gives a close that comes a little later the time to show up in the log.
  frames(2);
  EXPECT_EQ(h().posted().count(Notifications::kCloseStory), 0u) << "the diary closes for it";
  EXPECT_FALSE(store().getBool(SaveKeys::kReviewHeldBack));
}

TEST_F(StoryLayerTest, AnEvenStageClosesStraightBackWhileTheReviewRequestIsOff) {
  // The review request stays off until the server's switch for it exists.
  startAt(2, false, false);
  frames(1);
  skipIntermission();
  readStory();
  EXPECT_EQ(h().posted().count(Notifications::kCloseStory), 1u);
  EXPECT_EQ(h().posted().count(Notifications::kOpenReview), 0u);
  // With Aux1 not set, stage 2 ends like any story without a review: one close and no request.
  EXPECT_FALSE(story()->isReview());
}

TEST_F(StoryLayerTest, AnEvenStageHandsOverToTheReviewRequestWhileAux1IsOn) {
  auto review =
      h().engine().notificationCenter().subscribe(Notifications::kOpenReview, [](const auto&) {});
  // Set before the stage starts, because the story already knows when it opens whether it will end
  // in a review.
  VcManager::sharedInstance()->SetServerParams({{"Aux1", "1"}});
  startAt(2, false, false);
  frames(1);
  skipIntermission();
  StoryLayer* layer = story();
  // Waits for the live buttons as well as for the visible layer, since an earlier tap would be
  // ignored.
  ASSERT_GE(until([&] { return layer->isVisible() && layer->closeMenu()->isEnabled(); }, 5), 0);
  EXPECT_TRUE(layer->isReview());
  // Stops on the last page, where Close replaces Next. A story of one page would skip the loop.
  for (int page = 0; page + 1 < layer->pageCount(); ++page) {
    tapMenu(nextMenu());
    frames(1);
  }
  tapMenu(*layer->closeMenu());
  frames(3);
  EXPECT_EQ(h().posted().count(Notifications::kOpenReview), 1u);
  // The review request takes the place of the close, so the scene must not hear of both.
  EXPECT_EQ(h().posted().count(Notifications::kCloseStory), 0u);
  EXPECT_FALSE(layer->isVisible());
}

TEST_F(StoryLayerTest, Aux1OnHandsTheStoryOverToTheMainScenesReviewRequest) {
  VcManager::sharedInstance()->SetServerParams({{"Aux1", "1"}});
  startAt(2, false, false);
  frames(1);
  skipIntermission();
  // No listener of the test's is added here: the request has to be answered by the main scene's
  // own review layer, checked at the end.
  EXPECT_TRUE(story()->isReview());
  ASSERT_GE(until([&] { return story()->isVisible() && story()->closeMenu()->isEnabled(); }, 5), 0);
  for (int page = 0; page + 1 < story()->pageCount(); ++page) {
    tapMenu(nextMenu());
    frames(1);
  }
  tapMenu(*story()->closeMenu());
  frames(2);
  EXPECT_EQ(h().posted().count(Notifications::kOpenReview), 1u);
  EXPECT_EQ(h().posted().count(Notifications::kCloseStory), 0u);
  EXPECT_TRUE(scene()->reviewLayer()->isVisible());
}

TEST_F(StoryLayerTest, Aux1OnLeavesAGrantedReviewAlone) {
  auto review =
      h().engine().notificationCenter().subscribe(Notifications::kOpenReview, [](const auto&) {});
  VcManager::sharedInstance()->SetServerParams({{"Aux1", "1"}});
  startAt(2, false, false);
  // The start comes first, but the story opens only after the intermission, so the mark is still
  // in time to keep isReview off.
  store().setBool(SaveKeys::kReviewRequested, true);
  frames(1);
  skipIntermission();
  EXPECT_FALSE(story()->isReview());
  readStory();
  EXPECT_EQ(h().posted().count(Notifications::kOpenReview), 0u);
}

TEST_F(StoryLayerTest, ATapBeforeTheShowSequenceRanDoesNothing) {
  freshStart();
  // Opened in this frame; its show sequence runs in the next.
  const auto before = story()->pageIndex();
  // This tap must be lost and not held back. Otherwise the tap after the next frame would end at
  // before + 2 instead of before + 1.
  tapMenu(nextMenu());
  EXPECT_EQ(story()->pageIndex(), before);
  frames(1);
  tapMenu(nextMenu());
  EXPECT_EQ(story()->pageIndex(), before + 1);
}

}  // namespace
