// The limited shop: which items are offered at which stage, the pages they open, and rows the
// server names nothing for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "server/VcManager.h"
#include "tests/game/story/StoryTestSupport.h"
#include "ui/HiddenShopLayer.h"

namespace {

using story_test::StoryGame;

// What the shipped coin server's configuration sends for the shop, plus an item without a page
// and one without a caption.
const std::map<std::string, std::string> kParams = {
    {"ShopLink", "1"},
    {"ItemScore1", "3"},
    {"ItemUrl1", "https://shop.example/wallpaper"},
    {"BtnCaption1", "壁紙プレゼント"},
    {"ItemScore3", "5"},
    {"ItemUrl3", "https://shop.example/goods"},
    {"BtnCaption3", "グッズショップ"},
    {"ItemScore4", "1"},
    {"BtnCaption4", "準備中のおみせ"},
    {"ItemScore5", "1"},
    {"ItemUrl5", "https://shop.example/nameless"},
};

class HiddenShopTest : public ::testing::Test, protected StoryGame {
 protected:
  HiddenShopLayer& shop() { return *scene()->hiddenShopLayer(); }
  void open() {
    frames(2);  // the entry interstitial closes first
    h().engine().notificationCenter().post(Notifications::kOpenHiddenShop);
    frames(1);
  }
  // Whether a tap on item k reaches it: shown, its menu and its item enabled.
  bool answers(int k) {
    engine::Menu* menu = shop().itemMenu(k);
    return menu->isVisibleInHierarchy() && menu->isEnabled() && itemOf(*menu).isEnabled();
  }
  // Scrolls the content so that item k is on screen.
  void bringIntoView(int k) {
    const float y = 1110 - 142 * static_cast<float>(k - 1);
    shop().scrollView()->setContentOffset({0, GameManager::height() / 2 - y});
  }
};

TEST(HiddenShopStages, ItemsUnlockExactlyFromTheirStage) {
  struct Case {
    int stage;
    std::vector<int> unlocked;
  };
  for (const Case& c :
       {Case{1, {}}, Case{2, {}}, Case{3, {1}}, Case{4, {1}}, Case{5, {1, 3}}, Case{12, {1, 3}}}) {
    SCOPED_TRACE(c.stage);
    StoryGame game;
    game.startAt(c.stage, true, false);
    VcManager::sharedInstance()->SetServerParams(kParams);
    game.h().engine().notificationCenter().post(Notifications::kOpenHiddenShop);
    game.frames(1);
    HiddenShopLayer& layer = *game.scene()->hiddenShopLayer();
    ASSERT_TRUE(layer.isVisible());
    for (int k = 1; k <= HiddenShopLayer::kItems; ++k) {
      const bool expected = std::find(c.unlocked.begin(), c.unlocked.end(), k) != c.unlocked.end();
      // Item 5 has its stage and page but no caption: unlocked, yet not on offer.
      if (k != 5) {
        EXPECT_EQ(HiddenShopLayer::isUnlocked(k), expected) << "item " << k;
      }
      engine::Menu* menu = layer.itemMenu(k);
      EXPECT_EQ(menu->isEnabled() && StoryGame::itemOf(*menu).isEnabled(), expected)
          << "item " << k;
      if (menu->isVisible()) {
        EXPECT_EQ(layer.lock(k)->isVisible(), !expected) << "item " << k;
        EXPECT_EQ(layer.hint(k)->isVisible(), !expected) << "item " << k;
      }
    }
  }
}

TEST(HiddenShopStages, ALockedItemSaysWhichStageOpensIt) {
  StoryGame game;
  game.startAt(2, true, false);
  VcManager::sharedInstance()->SetServerParams(kParams);
  game.h().engine().notificationCenter().post(Notifications::kOpenHiddenShop);
  game.frames(1);
  HiddenShopLayer& layer = *game.scene()->hiddenShopLayer();
  EXPECT_EQ(layer.hint(3)->getString(), "ステージ5でオープン（いまはステージ2）");
  EXPECT_EQ(layer.hint(4)->getString(), "じゅんび中です") << "no page: no stage opens it";
  // The hint sits under the caption, both on the row's button.
  const engine::Rect row = StoryGame::itemOf(*layer.itemMenu(3)).getBoundingBox();
  EXPECT_LT(layer.hint(3)->getPosition().y, layer.caption(3)->getPosition().y);
  EXPECT_GT(layer.hint(3)->getPosition().y, row.minY());
}

TEST_F(HiddenShopTest, CaptionsAndPagesComeFromTheServerAndAMissingCaptionLeavesTheRowOut) {
  startAt(6, true, false);
  VcManager::sharedInstance()->SetServerParams(kParams);
  open();
  EXPECT_EQ(shop().caption(1)->getString(), "壁紙プレゼント");
  EXPECT_EQ(shop().caption(3)->getString(), "グッズショップ");
  // No page: locked, its caption under the lock.
  EXPECT_TRUE(shop().itemMenu(4)->isVisible());
  EXPECT_TRUE(shop().lock(4)->isVisible());
  EXPECT_EQ(shop().caption(4)->getString(), "準備中のおみせ");
  EXPECT_FALSE(answers(4));
  // Nothing to call it: the row is not shown at all, though its stage and page are there.
  for (int k : {2, 5, 6, 7, 8}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(shop().itemMenu(k)->isVisible());
    EXPECT_FALSE(shop().lock(k)->isVisible());
    EXPECT_FALSE(shop().caption(k)->isVisible());
  }

  bringIntoView(3);
  tapMenu(*shop().itemMenu(3));
  const auto* call = host->lastCall("showBrowserView");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->text(0), "https://shop.example/goods");
  EXPECT_EQ(call->integer(1), 1) << "\"ShopLink\" 1 picks the host's second mode";
  EXPECT_FALSE(answers(1)) << "the buttons wait for the page to close";
  EXPECT_FALSE(shop().closeMenu()->isEnabled());
  host->answerText("showBrowserView", nullptr);
  frames(1);
  EXPECT_TRUE(answers(1));
  EXPECT_TRUE(answers(3));
  EXPECT_FALSE(answers(4)) << "a locked item stays unresponsive";
  EXPECT_TRUE(shop().closeMenu()->isEnabled());
}

TEST_F(HiddenShopTest, BeforeTheParametersArriveEveryRowIsOutAndCloseAnnouncesIt) {
  startAt(12, true, false);
  VcManager::sharedInstance()->SetServerParams({});
  const std::size_t callsBefore = host->calls().size();
  open();
  bool bannerHidden = false;
  for (std::size_t i = callsBefore; i < host->calls().size(); ++i) {
    const auto& call = host->calls()[i];
    if (call.method == "showBannerAd" && !call.flag(0)) bannerHidden = true;
  }
  EXPECT_TRUE(bannerHidden);
  for (int k = 1; k <= HiddenShopLayer::kItems; ++k) {
    EXPECT_FALSE(HiddenShopLayer::isUnlocked(k));
    EXPECT_FALSE(answers(k));
    EXPECT_EQ(shop().caption(k)->getString(), "");
  }
  // The content shows from its top, the close button on screen.
  const engine::Rect close = itemOf(*shop().closeMenu()).getWorldBoundingBox();
  EXPECT_LE(close.maxY(), GameManager::height());
  EXPECT_LE(close.maxX(), GameManager::width());
  EXPECT_TRUE(scene()->popupOpen());
  EXPECT_FALSE(scene()->isMenuEnabled()) << "the main screen's buttons sleep under the shop";
  const int counted = scene()->interstitialCount();
  tapMenu(*shop().closeMenu());
  frames(1);
  EXPECT_FALSE(scene()->popupOpen());
  EXPECT_TRUE(scene()->isMenuEnabled());
  EXPECT_FALSE(shop().isVisible());
  EXPECT_EQ(h().posted().count(Notifications::kCloseHiddenShop), 1u);
  EXPECT_EQ(scene()->interstitialCount(), counted + 1);
  EXPECT_EQ(host->count("showBrowserView"), 0u);
}

TEST_F(HiddenShopTest, ALockedItemUnlocksOnTheFirstOpeningAfterItsStage) {
  startAt(2, true, false);
  VcManager::sharedInstance()->SetServerParams(kParams);
  open();
  EXPECT_FALSE(answers(1));
  tapMenu(*shop().closeMenu());
  frames(1);
  store().setInt(SaveKeys::kStage, 3);
  open();
  EXPECT_TRUE(answers(1));
  EXPECT_FALSE(shop().lock(1)->isVisible());
}

}  // namespace
