/*
 * Drives the pop-up menu of the main scene through taps and frames, and checks what the scene, the
 * host, the analytics and the notification centre see of it. A tap on the menu button holds the
 * scene at once, but the menu and its buttons come alive a frame later, so the tests go through
 * openMenu() before they touch an entry. From there a test follows one of three ways out: the
 * close button, which announces the close after a delay; an entry that hands over to another
 * screen without announcing a close; or the recommended apps, which wait for the host's answer.
 */
#include "ui/MenuLayer.h"

#include <gtest/gtest.h>

#include "tests/game/ui/SideScreenSupport.h"

using side_screen_test::SideScreenGame;

namespace {

struct MenuLayerTest : ::testing::Test, SideScreenGame {
  MenuLayer* menu() { return scene()->menuLayer(); }
  void SetUp() override { standIn(3); }
  // The menu button, then the frame that shows the menu and brings its buttons alive.
  void openMenu() {
    tapButton(GameScene::kMenu);
    frames(1);
    ASSERT_TRUE(menu()->isVisible());
    ASSERT_TRUE(menu()->closeMenu()->isEnabled());
  }
  void tapEntry(int entry) { tapMenu(*menu()->entryMenu(entry)); }
};

TEST_F(MenuLayerTest, TheMenuButtonIsShownAndOpensTheMenuOverAHeldScene) {
  const engine::Node* button = nullptr;
  for (const auto& child : scene()->getChildren()) {
    // The button is looked up among the scene's direct children, as a tagged item inside one of
    // its menus, so moving that menu deeper into the tree makes this lookup fail.
    if (auto* m = dynamic_cast<engine::Menu*>(child.get())) {
      if (auto* item = m->getChildByTag(GameScene::kMenu)) button = item;
    }
  }
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisibleInHierarchy());
  tapButton(GameScene::kMenu);
  EXPECT_EQ(events(), std::vector<std::string>{"メニュー"});
  EXPECT_TRUE(scene()->popupOpen());
  EXPECT_FALSE(scene()->isMenuEnabled());
  // The popup is already counted as open here while its entries are still dead; this gap is why
  // openMenu() runs a frame before anything is tapped.
  EXPECT_FALSE(menu()->entryMenu(0)->isEnabled()) << "alive only once shown";
  frames(1);
  EXPECT_TRUE(menu()->isVisible());
  for (int i = 0; i < MenuLayer::kEntries; ++i) EXPECT_TRUE(menu()->entryMenu(i)->isEnabled());
  EXPECT_EQ(menu()->entryLabel(0)->getString(), "スカウト日報");
  EXPECT_EQ(menu()->entryLabel(1)->getString(), "ヘルプ");
}

TEST_F(MenuLayerTest, TheRectangleAdvertShowsExactlyWhileTheMenuIsVisible) {
  frames(1);
  EXPECT_EQ(lastFlag("showRectangleAd"), 0) << "asked off every frame while hidden";
  openMenu();
  frames(1);
  EXPECT_EQ(lastFlag("showRectangleAd"), 1);
  EXPECT_EQ(lastFlag("showBannerAd"), 0);
  EXPECT_EQ(lastFlag("showNativeAd"), 0);
  tapMenu(*menu()->closeMenu());
  EXPECT_FALSE(menu()->closeMenu()->isEnabled());
  frames(1);
  EXPECT_FALSE(menu()->isVisible());
  EXPECT_EQ(lastFlag("showRectangleAd"), 0) << "gone in the frame the menu goes";
  EXPECT_EQ(h().posted().count(Notifications::kCloseMenu), 0u) << "announced 0.2 s later";
  // Read before the announcement, because the interstitial is counted when the close is announced
  // and not when the button is tapped.
  const int interstitials = scene()->interstitialCount();
  // The lower bound of 10 frames rejects an announcement that comes too early, and the limit of 13
  // one that comes too late.
  ASSERT_GE(untilPosted(Notifications::kCloseMenu, 13), 10);
  EXPECT_FALSE(scene()->popupOpen());
  EXPECT_TRUE(scene()->isMenuEnabled());
  EXPECT_EQ(scene()->interstitialCount(), interstitials + 1) << "a counted close";
}

struct HandOver {
  const char* name;
  // The entry's index as entryMenu() takes it, not its position in the table.
  int entry;
  const char* event;
  const char* opening;
  const char* closing;
};

TEST_F(MenuLayerTest, EachEntryHandsOverToItsScreenWhichClosesBackToTheMainScene) {
  const HandOver cases[] = {
      {"diary", 0, "メニュー・日記", Notifications::kOpenBook, Notifications::kCloseBook},
      {"help", 1, "メニュー・ヘルプ", Notifications::kOpenHelp, Notifications::kCloseHelp},
      {"limited shop", 3, "メニュー・限定ショップ", Notifications::kOpenHiddenShop,
       Notifications::kCloseHiddenShop},
  };
  for (const HandOver& c : cases) {
    SCOPED_TRACE(c.name);
    // The three cases share one game, so the starting point of events() is moved up for each;
    // otherwise the second case would also see the first one's two events.
    eventsBefore = tapjoy.sdk().trackedEvents().size();
    openMenu();
    ASSERT_TRUE(menu()->entryMenu(c.entry)->isVisible());
    tapEntry(c.entry);
    EXPECT_FALSE(menu()->isVisible());
    EXPECT_FALSE(menu()->entryMenu(0)->isEnabled());
    EXPECT_EQ(events(), (std::vector<std::string>{"メニュー", c.event}));
    EXPECT_EQ(h().posted().count(c.opening), 1u);
    // Longer than the 13 frames a real close is given above, so a delayed close would have been
    // posted by now.
    frames(15);
    EXPECT_EQ(h().posted().count(Notifications::kCloseMenu), 0u) << "a hand-over, not a close";
    EXPECT_FALSE(menu()->isVisible()) << "the menu is not come back to";
    EXPECT_TRUE(scene()->popupOpen());
    // The screen's own close returns to the main scene.
    h().engine().notificationCenter().post(c.closing);
    // Checked without running a frame: the scene reacts while the notification is being posted.
    EXPECT_FALSE(scene()->popupOpen());
    EXPECT_TRUE(scene()->isMenuEnabled());
    // Posting the notification by hand frees the scene but does not hide the screen, so the diary
    // and the help are still visible here and are hidden by hand below, before the next case.
    if (c.entry == 0) {
      EXPECT_TRUE(scene()->bookLayer()->isVisible());
    }
    if (c.entry == 1) {
      EXPECT_TRUE(scene()->helpLayer()->isVisible());
    }
    scene()->bookLayer()->setVisible(false);
    scene()->helpLayer()->setVisible(false);
  }
}

TEST_F(MenuLayerTest, TheLimitedShopEntryOpensTheLimitedShop) {
  openMenu();
  ASSERT_TRUE(menu()->entryMenu(MenuLayer::kHiddenShopEntry)->isVisible());
  EXPECT_EQ(menu()->entryLabel(MenuLayer::kHiddenShopEntry)->getString(), "限定ＳＨＯＰ");
  tapEntry(MenuLayer::kHiddenShopEntry);
  frames(15);
  EXPECT_TRUE(scene()->hiddenShopLayer()->isVisible());
  EXPECT_FALSE(menu()->isVisible());
}

TEST_F(MenuLayerTest, TheRecommendedAppsCloseTheMenuOnlyWhenTheHostSaysItsViewClosed) {
  openMenu();
  tapEntry(MenuLayer::kPromotionEntry);
  EXPECT_FALSE(menu()->isVisible());
  EXPECT_EQ(events(), (std::vector<std::string>{"メニュー", "メニュー・おすすめアプリ"}));
  EXPECT_EQ(host->count("showAppPromotion"), 1u);
  EXPECT_TRUE(menu()->promotionMenu()->isEnabled()) << "the entry stays enabled";
  // Far beyond the delay of an ordinary close, which shows that no timer ends this wait.
  frames(60);
  EXPECT_EQ(h().posted().count(Notifications::kCloseMenu), 0u);
  EXPECT_TRUE(scene()->popupOpen()) << "held while the host's view is up";
  EXPECT_FALSE(scene()->isMenuEnabled());
  // The host's answer announces the close within the call itself, without the delay of the close
  // button.
  host->answer("showAppPromotion", 1);
  EXPECT_EQ(h().posted().count(Notifications::kCloseMenu), 1u);
  EXPECT_FALSE(scene()->popupOpen());
  EXPECT_TRUE(scene()->isMenuEnabled());
}

}  // namespace
