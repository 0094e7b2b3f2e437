/*
 * Drives the share screen of a running game standing in stage 4: the tests open it as the main
 * scene does, tap its items and answer the host calls those taps make. The bonus start time in the
 * store decides which of two menus is shown, so it is written and flushed before the screen opens.
 * A host answer of 1 to a bonus share then sets the pending flag in the store. The remaining cases
 * follow the tracked events, the posted notifications and the return to the main scene.
 */
#include "ui/ShareLayer.h"

#include <gtest/gtest.h>

#include "tests/game/ui/SideScreenSupport.h"

using side_screen_test::SideScreenGame;

namespace {

struct ShareLayerTest : ::testing::Test, SideScreenGame {
  ShareLayer* share() { return scene()->shareLayer(); }
  void SetUp() override { standIn(4); }
  // Call this before open(). A negative argument moves the start past the clock: -5000 stores now
  // + 5000.
  void bonusStartedAgo(std::int64_t seconds) {
    store().setDouble(SaveKeys::kBonusStartTime, static_cast<double>(h().wallClock() - seconds));
    ASSERT_TRUE(store().flush());
  }
  // Opens the screen as the main scene's button does, and shows it.
  void open() {
    share()->open(scene()->character()->characterId());
    frames(1);
    ASSERT_TRUE(share()->isVisible());
  }
  // Both menus use the same ids as tags, so a tap has to be sent to the one in use.
  engine::Menu& shownShares() {
    return share()->shareWithBonus() ? *share()->bonusShareMenu() : *share()->shareMenu();
  }
  // The id must be in the shown menu, because a missing tag gives a null item; kLineId, for one,
  // exists only in the plain menu.
  void tapShare(int id) { tap(*itemTagged(shownShares(), id)); }
};

struct BonusCase {
  const char* name;
  std::int64_t startedAgo;  // negative: a start time ahead of the clock
  bool withBonus;
};

// The limit is strict, so 900 and 901 sit on its two sides. A start ahead of the clock gives an
// elapsed time of -5000, which is not over 900 either.
TEST_F(ShareLayerTest, AShareEarnsABonusOnlyMoreThan900SecondsAfterTheLastBonusStarted) {
  const BonusCase cases[] = {
      {"just started", 0, false},
      {"900 s ago", 900, false},
      {"901 s ago", 901, true},
      {"a day ago", 86400, true},
      {"ahead of the clock", -5000, false},
  };
  for (const BonusCase& c : cases) {
    SCOPED_TRACE(c.name);
    bonusStartedAgo(c.startedAgo);
    open();
    EXPECT_EQ(share()->shareWithBonus(), c.withBonus);
    EXPECT_EQ(share()->bonusShareMenu()->isVisible(), c.withBonus);
    EXPECT_EQ(share()->shareMenu()->isVisible(), !c.withBonus);
    // LINE only without the bonus.
    EXPECT_EQ(tagsOf(shownShares()),
              c.withBonus ? (std::vector<int>{2, 3}) : (std::vector<int>{1, 2, 3}));
    // LINE proves the plain menu is the one tapped, while the bonus case needs a service that both
    // menus have.
    const int id = c.withBonus ? ShareLayer::kFacebookId : ShareLayer::kLineId;
    tapShare(id);
    const char* method = c.withBonus ? "postToFacebook" : "postToLine";
    const auto* call = host->lastCall(method);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->flag(2), c.withBonus);
    host->answer(method, 1);
    EXPECT_EQ(store().getBool(SaveKeys::kBonusPending), c.withBonus);
    // All cases share one game and store. Without this reset, the true left by "a day ago" would
    // still be there when "ahead of the clock" expects false.
    store().setBool(SaveKeys::kBonusPending, false);
    ASSERT_TRUE(store().flush());
    share()->setVisible(false);
  }
}

TEST_F(ShareLayerTest, OneShareEarnsOneBonusHoweverOftenTheHostAnswers) {
  // 1000 s is past the 900 s limit, so the share tapped below carries a bonus.
  bonusStartedAgo(1000);
  open();
  tapShare(ShareLayer::kTwitterId);
  host->answer("postToTwitter", 1);
  ASSERT_TRUE(store().getBool(SaveKeys::kBonusPending));
  // The bonus is handed out; a second answer to the same share earns nothing more.
  store().setBool(SaveKeys::kBonusPending, false);
  ASSERT_TRUE(store().flush());
  host->answer("postToTwitter", 1);
  EXPECT_FALSE(store().getBool(SaveKeys::kBonusPending));
  // A cancelled share earns nothing.
  tapShare(ShareLayer::kFacebookId);
  host->answer("postToFacebook", 0);
  EXPECT_FALSE(store().getBool(SaveKeys::kBonusPending));
}

struct ShareButton {
  int id;
  const char* method;
  const char* word;
  const char* event;
  // Whether the tap itself posts kEndShare, before any answer from the host.
  bool endsShare;
};

TEST_F(ShareLayerTest, EachServiceGetsItsTextAndTheStageAndIsTracked) {
  // 100 s is within the limit, which brings up the plain menu, the only one holding all three
  // services.
  bonusStartedAgo(100);
  open();
  const ShareButton buttons[] = {
      {ShareLayer::kLineId, "postToLine", "Line", "シェア:Line", false},
      {ShareLayer::kTwitterId, "postToTwitter", "Twitter", "シェア:Twitter", true},
      {ShareLayer::kFacebookId, "postToFacebook", "Facebook", "シェア:Facebook", false},
  };
  for (const ShareButton& b : buttons) {
    SCOPED_TRACE(b.method);
    const std::size_t ends = h().posted().count(Notifications::kEndShare);
    // Moves the start of events() up to this tap; otherwise the Twitter pass would also see the
    // event of the Line pass.
    eventsBefore = tapjoy.sdk().trackedEvents().size();
    tapShare(b.id);
    EXPECT_EQ(events(), std::vector<std::string>{b.event});
    const auto* call = host->lastCall(b.method);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->text(0), word(b.word));
    EXPECT_EQ(call->integer(1), 4);
    EXPECT_EQ(h().posted().count(Notifications::kEndShare), ends + (b.endsShare ? 1 : 0));
    EXPECT_TRUE(share()->isVisible()) << "the screen stays for more shares";
  }
}

TEST_F(ShareLayerTest, TheShareButtonOpensTheScreenAndTheCloseReturnsUncounted) {
  // The button shows 50 s after the scene is built, for 10 s.
  ASSERT_GE(untilSeconds([&] { return scene()->shareGroup()->isVisible(); }, 60), 0);
  tapButton(GameScene::kShare);
  EXPECT_EQ(events(), std::vector<std::string>{"シェア"});
  EXPECT_TRUE(scene()->popupOpen());
  EXPECT_FALSE(scene()->isMenuEnabled());
  frames(1);
  ASSERT_TRUE(share()->isVisible());
  EXPECT_TRUE(share()->shareWithBonus()) << "no bonus has started yet";
  EXPECT_EQ(pictureOf(*share()->characterSprite()),
            GameManager::characterName(scene()->character()->characterId(), 0));
  EXPECT_TRUE(share()->characterSprite()->isFlippedX());
  EXPECT_EQ(share()->bubbleLabel()->getString(), word("Share"));
  frames(1);
  // 0 means the last call switched the banner off; -1 would mean the host was never called.
  EXPECT_EQ(lastFlag("showBannerAd"), 0);

  eventsBefore = tapjoy.sdk().trackedEvents().size();
  const int interstitials = scene()->interstitialCount();
  tapMenu(*share()->closeMenu());
  EXPECT_EQ(events(), std::vector<std::string>{"シェア:閉じる"});
  // The item is disabled at once, although the screen is hidden only in the next frame.
  EXPECT_FALSE(share()->closeMenu()->isEnabled());
  frames(1);
  EXPECT_FALSE(share()->isVisible());
  // The lower bound rejects a notification posted together with the hiding; the main scene's menu
  // is checked only after it has arrived.
  EXPECT_GE(untilPosted(Notifications::kCloseShare, 13), 10) << "0.2 s after hiding";
  EXPECT_FALSE(scene()->popupOpen());
  EXPECT_TRUE(scene()->isMenuEnabled());
  EXPECT_EQ(scene()->interstitialCount(), interstitials);
}

TEST_F(ShareLayerTest, TheTwitterShareClosesTheMainScreensShareWindow) {
  ASSERT_GE(untilSeconds([&] { return scene()->shareWindowShown(); }, 60), 0);
  tapButton(GameScene::kShare);
  frames(1);
  tapShare(ShareLayer::kTwitterId);
  EXPECT_FALSE(scene()->shareWindowShown());
}

// A plain TEST, because the services must be switched off before standIn starts the game, and the
// fixture's SetUp would already have done that.
TEST(ShareLayerServices, WithNoServiceOnlyTheTextAndTheCloseButtonShow) {
  SideScreenGame g;
  for (const char* query : {"isLineEnabled", "isTwitterEnabled", "isFacebookEnabled"}) {
    g.host->setFlag(query, false);
  }
  g.standIn(2);
  ShareLayer* share = g.scene()->shareLayer();
  share->open(1);
  g.frames(1);
  EXPECT_TRUE(share->shareMenu()->getChildren().empty());
  EXPECT_TRUE(share->bonusShareMenu()->getChildren().empty());
  EXPECT_TRUE(share->closeMenu()->isEnabled());
}

}  // namespace
