// The shop against the real coin server: the balance it shows, the packs of the store, buying a
// pack and spending coins on a bonus feeding.
#include <gtest/gtest.h>

#include <functional>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/director/TransitionScene.h"
#include "scene/BonusScene.h"
#include "tests/game/shop/CoinGame.h"

using shop_test::CoinGame;

namespace {

// Each test gets its own launched game, with the packs put on sale before the launch so that the
// store already knows them when a test opens the shop.
struct ShopTest : ::testing::Test {
  CoinGame g;
  void SetUp() override {
    g.sellPacks();
    g.launch();
  }
  // True as soon as a scene change is under way, or once the running scene has a BonusScene as its
  // first child. The transition alone is enough because the bonus scene may not be in place until
  // it ends; the price is that a transition to some other scene would count too.
  bool bonusScenePushed() {
    auto* scene = g.game.h().scene();
    return dynamic_cast<engine::TransitionScene*>(scene) != nullptr ||
           (scene && !scene->getChildren().empty() &&
            dynamic_cast<BonusScene*>(scene->getChildren().front().get()));
  }
};

TEST_F(ShopTest, OpensOverTheHeldSceneWithTheBalanceAndTheThreePacks) {
  g.openShop();
  ShopLayer& shop = g.shop();
  EXPECT_TRUE(shop.isVisible());
  EXPECT_TRUE(g.scene().popupOpen());
  EXPECT_FALSE(g.scene().isMenuEnabled());
  EXPECT_EQ(shop.coinLabel()->getString(), "0coin所持");
  EXPECT_EQ(shop.bonusLabel()->getString(), "100coin 使用でボーナス発生");
  const char* names[] = {"100coin", "550coin", "1200coin"};
  const char* prices[] = {"¥120", "¥480", "¥960"};
  for (int i = 0; i < ShopLayer::kPacks; ++i) {
    EXPECT_TRUE(shop.rowShown(i)) << i;
    EXPECT_EQ(shop.titleLabel(i)->getString(), names[i]);
    EXPECT_EQ(shop.priceLabel(i)->getString(), prices[i]);
    EXPECT_EQ(shop.caption(i)->getString(), "買う");
  }
  EXPECT_TRUE(g.game.h().posted().count(Notifications::kOpenShop) == 1);

  // Closing has two steps: the shop is hidden within a frame, but kCloseShop and the release of
  // the scene below are checked a quarter of a second later. Looking for the notification right
  // after the first frame would be too early.
  g.tapShop(ShopLayer::kClose);
  g.frames(1);
  EXPECT_FALSE(shop.isVisible());
  g.game.h().advanceSeconds(0.25);
  EXPECT_EQ(g.game.h().posted().count(Notifications::kCloseShop), 1u);
  EXPECT_FALSE(g.scene().popupOpen());
  EXPECT_TRUE(g.scene().isMenuEnabled());
}

TEST_F(ShopTest, RowsTheStoreDoesNotKnowStayHiddenAndUnconfirmedOnesAskToConfirm) {
  // The answers are replaced before the shop opens, since opening is what queries the products.
  // Result "0" drops the row altogether, while "2" keeps it but swaps the price and the button
  // text; row 0 keeps the answer from sellPacks and serves as the control.
  g.host().setProduct(ShopLayer::kProductIds[1], AppBase::Host::StringMap{{"Result", "0"}});
  g.host().setProduct(ShopLayer::kProductIds[2],
                      AppBase::Host::StringMap{{"Result", "2"}, {"Name", "1200coin"}});
  g.openShop();
  EXPECT_TRUE(g.shop().rowShown(0));
  EXPECT_FALSE(g.shop().rowShown(1));
  EXPECT_TRUE(g.shop().rowShown(2));
  EXPECT_EQ(g.shop().priceLabel(2)->getString(), "未確認の購入");
  EXPECT_EQ(g.shop().caption(2)->getString(), "確認する");
}

TEST_F(ShopTest, BuyingAPackCreditsItsCoinsOnTheServer) {
  g.openShop();
  g.buyBasicPack();
  // The server is asked first and the game's own copy second, so a credit that reached just one of
  // them shows up as a difference.
  EXPECT_EQ(g.serverBalance(), 100);
  EXPECT_EQ(g.vc().getCurrency(), 100);
  EXPECT_TRUE(g.shop().isVisible()) << "the shop stays open over a purchase";
  EXPECT_EQ(g.shop().coinLabel()->getString(), "100coin所持");
}

TEST_F(ShopTest, TheBonusIsUsableExactlyFromItsPrice) {
  g.openShop();
  g.buyBasicPack();
  struct Case {
    int price;
    bool usable;
  };
  // Replaces the price in the running game without touching the server, so the balance of 100
  // stays as it was bought.
  auto params = [&](int price) {
    std::map<std::string, std::string> p = {{"BonusPrice", std::to_string(price)},
                                            {"MovieIncentive", "10"}};
    g.vc().SetServerParams(p);
  };
  // With 100 coins in hand, 99 and 100 are affordable and 101 is not, so the comparison includes
  // equality. The case of 101 has to come last: the tap after the loop relies on the price still
  // being one coin over the balance.
  for (const Case c : {Case{99, true}, Case{100, true}, Case{101, false}}) {
    params(c.price);
    g.frames(1);
    EXPECT_EQ(g.shop().bonusUsable(), c.usable) << c.price;
  }
  // Too few coins: the tap is ignored, no alert.
  g.tapShop(ShopLayer::kBonus);
  EXPECT_EQ(g.host().count("showConfirmAlert"), 0u);
  EXPECT_TRUE(g.shop().isVisible());
}

TEST_F(ShopTest, AnyPriceFromTheServerFitsItsRowOnOneLine) {
  // The last value is the largest signed 32-bit integer, ten digits long, and so the widest text
  // an int price can give. The shop is closed and left to finish after each round, so every price
  // is shown by a fresh opening.
  for (const int price : {100, 99999999, 2147483647}) {
    g.vc().SetServerParams({{"BonusPrice", std::to_string(price)}, {"MovieIncentive", "10"}});
    g.openShop();
    engine::Label& label = *g.shop().bonusLabel();
    EXPECT_EQ(label.getString(), std::to_string(price) + "coin 使用でボーナス発生");
    EXPECT_EQ(label.getLineCount(), 1u) << price;
    // The line count alone would not notice a single line running past the row, so the laid-out
    // width is held against the label's own dimensions as well.
    EXPECT_LE(static_cast<float>(label.getLayout().width), label.getDimensions().width) << price;
    g.tapShop(ShopLayer::kClose);
    g.game.h().advanceSeconds(0.25);
  }
}

TEST_F(ShopTest, AConfirmedBonusSpendsOnTheServerAndStartsTheBonusScene) {
  g.openShop();
  g.buyBasicPack();
  g.frames(1);
  g.tapShop(ShopLayer::kBonus);
  // Has to be fatal, because the next line dereferences the last call.
  ASSERT_EQ(g.host().count("showConfirmAlert"), 1u);
  EXPECT_EQ(g.host().lastCall("showConfirmAlert")->text(1), "100coin でボーナスを使用しますか？");
  // The shop goes away while the question is still unanswered, so the answer further down arrives
  // with the shop already closed and the scene free again.
  g.frames(1);
  EXPECT_FALSE(g.shop().isVisible()) << "closed at once";
  g.game.h().advanceSeconds(0.25);
  EXPECT_FALSE(g.scene().popupOpen());

  g.nextTimeTexts();
  g.host().answer("showConfirmAlert", 1);
  // The spending is a real exchange with the server and takes no fixed number of frames, hence the
  // wait on a condition; the server's log is printed if the scene never comes.
  ASSERT_TRUE(g.runUntil([&] { return bonusScenePushed(); })) << g.server.log();
  EXPECT_EQ(g.serverBalance(), 0);
  EXPECT_EQ(g.vc().getCurrency(), 0);
  EXPECT_FALSE(g.store().getBool(SaveKeys::kBonusPending)) << "taken by the main scene";
}

// Regression: coins earned elsewhere meanwhile made the spending's change of the balance 0,
// which was taken for a refusal: the coins were spent and no bonus came.
TEST_F(ShopTest, ABonusSpentWhileCoinsCameInElsewhereStillStarts) {
  g.openShop();
  g.buyBasicPack();
  // A positive amount adds coins here. The server now holds 200 while the game still believes in
  // 100, so after spending 100 the server answers with 100, the very number the game had before: a
  // difference of 0 for a spending that did succeed.
  ASSERT_EQ(g.spendOnTheServer(100, "レビューで 100 coin 獲得").status, 200);
  ASSERT_EQ(g.serverBalance(), 200);
  g.frames(1);
  g.tapShop(ShopLayer::kBonus);
  g.nextTimeTexts();
  g.host().answer("showConfirmAlert", 1);
  ASSERT_TRUE(g.runUntil([&] { return bonusScenePushed(); })) << g.server.log();
  EXPECT_EQ(g.serverBalance(), 100);
  EXPECT_EQ(g.vc().getCurrency(), 100);
}

// A confirmed bonus the server does not spend: each refusal in its own words, no coins gone and
// no bonus; only a server out of reach is a failure to connect.
struct Refusal {
  const char* what;
  std::function<void(CoinGame&)> meanwhile;  // after the game last heard of its balance
  const char* says;
  // A negative value means the balance is not asked for afterwards, as in the case whose server
  // has been terminated.
  long long balanceAfter;
};

struct ShopRefusalTest : ShopTest, ::testing::WithParamInterface<Refusal> {};

TEST_P(ShopRefusalTest, SaysWhatItIsAndSpendsNothing) {
  const Refusal& r = GetParam();
  g.openShop();
  g.buyBasicPack();
  // Runs after the purchase, so the game still goes by 100 coins and the old price when the button
  // is tapped. That is why the question below names 100coin even in the case where the server
  // already asks 60.
  r.meanwhile(g);
  g.frames(1);
  g.tapShop(ShopLayer::kBonus);
  ASSERT_EQ(g.host().count("showConfirmAlert"), 1u);
  EXPECT_EQ(g.host().lastCall("showConfirmAlert")->text(1), "100coin でボーナスを使用しますか？");
  // Counted before the answer, so that an alert shown earlier cannot be mistaken for the refusal.
  const std::size_t alerts = g.host().count("showNotifyAlert");
  g.nextTimeTexts();
  g.host().answer("showConfirmAlert", 1);
  ASSERT_TRUE(g.runUntil([&] { return g.host().count("showNotifyAlert") > alerts; }));
  EXPECT_EQ(g.host().lastCall("showNotifyAlert")->text(1), r.says) << r.what;
  // A few more frames give a bonus started by mistake the time to appear before its absence is
  // checked.
  g.frames(5);
  EXPECT_FALSE(g.store().getBool(SaveKeys::kBonusPending)) << r.what;
  EXPECT_FALSE(bonusScenePushed()) << r.what;
  if (r.balanceAfter >= 0) {
    g.nextTimeTexts();
    EXPECT_EQ(g.serverBalance(), r.balanceAfter) << r.what;
  }
}

// The cases are named by index because the descriptions contain spaces, which GoogleTest does not
// accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ShopRefusalTest,
    ::testing::Values(Refusal{"coins spent elsewhere",
                              [](CoinGame& g) {
                                ASSERT_TRUE(g.spendOnTheServer(-100, "ボーナス使用").json);
                                ASSERT_EQ(g.serverBalance(), 0);
                              },
                              "コインが足りません。", 0},
                      // The price is read again and shown; the player decides anew.
                      Refusal{"a price changed since the launch",
                              [](CoinGame& g) { g.changeServerParameter("BonusPrice", 100, 60); },
                              "価格が変わりました。\nボーナスは 60coin です。", 100},
                      Refusal{"a server out of reach", [](CoinGame& g) { g.server.terminate(); },
                              shop_test::kCannotConnect, -1}),
    [](const auto& param) { return std::to_string(param.index); });

TEST_F(ShopTest, AnsweringTheBonusQuestionWithNoSpendsNothing) {
  g.openShop();
  g.buyBasicPack();
  g.frames(1);
  g.tapShop(ShopLayer::kBonus);
  // 0 declines, where the tests above confirm with 1. The frames that follow let a wrongly started
  // spending get going before the balance is read.
  g.host().answer("showConfirmAlert", 0);
  g.frames(5);
  EXPECT_FALSE(g.store().getBool(SaveKeys::kBonusPending));
  EXPECT_EQ(g.serverBalance(), 100);
}

TEST_F(ShopTest, TheInquiryPageHoldsTheShopButtonsUntilItCloses) {
  g.openShop();
  g.tapShop(ShopLayer::kInquiry);
  ASSERT_EQ(g.host().count("showBrowserView"), 1u);
  EXPECT_EQ(g.host().lastCall("showBrowserView")->text(0), ShopLayer::inquiryUrl());
  EXPECT_EQ(g.host().lastCall("showBrowserView")->integer(1), 2);
  EXPECT_FALSE(g.shop().closeMenu()->isEnabled());
  // The answer stands for the page being closed. It carries no text, and the shop has to give its
  // buttons back all the same, or the player could not leave it.
  g.host().answerText("showBrowserView", nullptr);
  EXPECT_TRUE(g.shop().closeMenu()->isEnabled());
  EXPECT_TRUE(g.shop().isVisible());
}

TEST_F(ShopTest, UpdateShopRefillsTheRowsOnlyWhileOpen) {
  g.post(Notifications::kUpdateShop);
  g.game.h().advanceSeconds(0.5);
  // Taken half a second after the update sent to the closed shop, so the single query counted next
  // belongs to the opening, with none left over from that update.
  const std::size_t queries = g.host().count("queryProducts");
  g.openShop();
  g.game.h().advanceSeconds(0.5);
  const std::size_t afterOpen = g.host().count("queryProducts");
  EXPECT_EQ(afterOpen, queries + 1);
  g.post(Notifications::kUpdateShop);
  g.game.h().advanceSeconds(0.5);
  EXPECT_EQ(g.host().count("queryProducts"), afterOpen + 1);
}

}  // namespace
