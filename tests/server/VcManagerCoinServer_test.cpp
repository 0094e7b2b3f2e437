// VcManager against the real coin server on loopback, with its own database per test.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "bridge/NativeBridge.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/engine/net/LoopbackHttpServer.h"
#include "tests/server/ServerTestSupport.h"

namespace {

using namespace server_test;

// Starts a coin server for each test and points VcManager at the port it got. The usual path is
// buyUntilTheStore(), which ends when the host has been asked to charge, and then report(), which
// plays the store's answer. The test then waits for completePurchase, the sign that the client has
// finished with the purchase.
struct VcManagerCoinServerTest : ServerTest {
  coin::testing::CoinServerProcess server;

  void SetUp() override {
    ASSERT_TRUE(server.start()) << server.log();
    VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  }
  // The client's kept-alive connections close first, or the server waits them out as it stops.
  void TearDown() override { VcManager::purgeSharedInstance(); }

  // The sequence ids the host was asked to purchase with, in order.
  std::vector<std::string> purchaseSeqIds() {
    std::vector<std::string> ids;
    // The sequence id is the second argument of beginPurchase.
    for (const auto* call : host().callsTo("beginPurchase")) ids.push_back(call->text(1));
    return ids;
  }
  // Starts a purchase of `productId` from the shop and waits until the store is asked.
  std::string buyUntilTheStore(const std::string& productId) {
    // Earlier purchases in the same test are counted too, so the wait is for one more than there
    // were.
    const std::size_t before = host().count("beginPurchase");
    nextTimeTexts();
    vc().SelectPurchaseItem(productId.c_str());
    // A fatal assertion cannot be used in a function that returns a value, so after a timeout this
    // goes on and returns the last id there is, or "".
    EXPECT_TRUE(runUntil([&] { return host().count("beginPurchase") > before; }));
    return purchaseSeqIds().empty() ? "" : purchaseSeqIds().back();
  }
  void report(int code, const AppBase::Host::StringMap& map) {
    // The report makes the client send a request, which must not carry the time texts of the one
    // before.
    nextTimeTexts();
    host().reportPurchase(code, map);
  }
};

TEST_F(VcManagerCoinServerTest, FetchesTheParametersAndTheBalanceAtLaunch) {
  ASSERT_TRUE(queryServerParam());
  EXPECT_EQ(vc().GetServerParamInt("BonusPrice"), 100);
  EXPECT_EQ(vc().GetServerParamInt("MovieIncentive"), 10);
  EXPECT_EQ(vc().GetServerParamInt("Aux1"), 1);
  EXPECT_EQ(vc().GetServerParam("BtnCaption1"), "壁紙プレゼント");
  EXPECT_FALSE(vc().GetServerParam("pkey").empty());
  EXPECT_EQ(vc().GetServerParam("value"), "") << "the balance record is no parameter";
  EXPECT_EQ(vc().getCurrency(), 0);
  EXPECT_EQ(alerts(), 0u);
  // Shown once and hidden once, so the launch leaves no indicator behind.
  EXPECT_EQ(host().count("showBusyIndicator"), 1u);
  EXPECT_EQ(host().count("hideBusyIndicator"), 1u);

  // The products are asked for with the store's key, decoded, and its hash.
  bool products = false;
  // Makes the host answer the product query later rather than within the call, so the test has to
  // run frames for it.
  host().setAnswer("queryProducts", AppBase::ScriptedHost::Answer::later(0));
  vc().QueryProducts([&](bool) { products = true; });
  ASSERT_TRUE(runUntil([&] { return products; }));
  const auto& keys = host().lastCall("queryProducts")->list(0);
  ASSERT_EQ(keys.size(), 2u);
  // Finding the marker at position 0 means the key begins with it, so it reached the host as
  // readable PEM text.
  EXPECT_EQ(keys[0].rfind("-----BEGIN PUBLIC KEY-----", 0), 0u) << keys[0];
  EXPECT_EQ(keys[1], vc().GetServerParam("phash"));
}

TEST_F(VcManagerCoinServerTest, AlertsWhileTheServerIsDownAndCarriesOnOnceItIsBack) {
  engine::testing::RefusingPort down;
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(down.port()));
  bool done = false;
  vc().QueryServerParam([&](bool) { done = true; });
  EXPECT_EQ(waitForAlert(0), kCannotConnect);
  EXPECT_EQ(lastAlertTitle(), "");
  dismissAlert();
  // One alert has been seen already, so this waits for the second. Dismissing the first sent the
  // request again, and the completion is held back meanwhile.
  EXPECT_EQ(waitForAlert(1), kCannotConnect) << "asked again after the dismissal";
  EXPECT_FALSE(done);

  // The address and the time texts are changed while the alert is still open, because the
  // dismissal is what sends the next attempt.
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  nextTimeTexts();
  dismissAlert();
  ASSERT_TRUE(runUntil([&] { return done; }));
  // Still two: the attempt that succeeded raised no alert.
  EXPECT_EQ(alerts(), 2u);
  EXPECT_EQ(vc().GetServerParamInt("BonusPrice"), 100);
}

TEST_F(VcManagerCoinServerTest, EarnsSpendsAndIsRefusedAnOverdraft) {
  int changes = 0;
  vc().setOnCurrencyChanged([&] { ++changes; });
  EXPECT_EQ(queryCurrency(10, "動画視聴完了"), 10);
  EXPECT_EQ(queryCurrency(100, "レビューで 100 coin 獲得"), 100);
  EXPECT_EQ(vc().getCurrency(), 110);
  EXPECT_EQ(queryCurrency(-100, "ボーナス使用"), -100);
  EXPECT_EQ(vc().getCurrency(), 10);
  // The balance is 10, so spending 100 would leave -90. The reported change is 0 and the balance
  // stays.
  EXPECT_EQ(queryCurrency(-100, "ボーナス使用"), 0) << "refused: the balance would go negative";
  EXPECT_EQ(vc().getCurrency(), 10);
  EXPECT_EQ(queryCurrency(0, nullptr), 0);
  // The two credits and the one accepted spend. Neither the refusal nor the query for 0 counts as
  // a change.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(alerts(), 0u) << "the callers decide what to show";
  EXPECT_EQ(vc().ConnectionsAlive(), 0u) << "every connection was disposed of";
}

TEST_F(VcManagerCoinServerTest, EachAnswerIsToldApartFromAFailureToConnect) {
  using Outcome = VcManager::CurrencyOutcome;
  struct Case {
    int amount;
    const char* event;
    Outcome outcome;
    int change;
  };
  // The order matters, because the first case leaves a balance of 10 for the rest. The video pays
  // 10, so 5 is a changed price. Spending 100 is the right price but too much for the balance,
  // while 60 is reported as a changed price although 10 would not cover it either: the price is
  // judged first.
  const Case cases[] = {
      {10, "動画視聴完了", Outcome::Applied, 10},
      {5, "動画視聴完了", Outcome::PriceChanged, 0},
      {-100, "ボーナス使用", Outcome::Insufficient, 0},
      {-60, "ボーナス使用", Outcome::PriceChanged, 0},
      {10, "ただ", Outcome::Refused, 0},
  };
  for (const Case& c : cases) {
    nextTimeTexts();
    std::optional<std::pair<int, Outcome>> heard;
    vc().ReportCurrency(c.amount, c.event,
                        [&](int change, Outcome outcome) { heard.emplace(change, outcome); });
    ASSERT_TRUE(runUntil([&] { return heard.has_value(); })) << c.event;
    EXPECT_EQ(heard->second, c.outcome) << c.amount << " " << c.event;
    EXPECT_EQ(heard->first, c.change) << c.amount << " " << c.event;
    // Whatever the server answered, its text must not claim that the connection failed.
    EXPECT_STRNE(VcManager::RefusalText(heard->second), kCannotConnect);
  }
  // A server that refuses the launch's request (no device id) is no broken connection.
  host().setText("getDeviceIdentifire", "");
  // The device strings are read once, so the emptied id counts only after the bridge is made anew.
  AppBase::NativeBridge::resetSharedInstance();
  nextTimeTexts();
  vc().QueryServerParam({});
  // Waiting from 0 relies on none of the cases above having raised an alert.
  EXPECT_EQ(waitForAlert(0), VcManager::RefusalText(Outcome::Refused));
}

TEST_F(VcManagerCoinServerTest, APurchaseCreditsItsPackOnce) {
  sellProduct(kEconomyPack, "コイン550枚", 480);
  const std::string seq = buyUntilTheStore(kEconomyPack);
  ASSERT_FALSE(seq.empty());
  auto saved = vc().GetCurrentPurchase();
  ASSERT_NE(saved, nullptr);
  // The purchase is saved under its sequence id before the store has reported anything.
  EXPECT_EQ(saved->SeqId, seq);
  EXPECT_EQ(saved->Price, "480");
  EXPECT_EQ(saved->Name, "コイン550枚");

  const auto charged = signedPurchase(kEconomyPack, seq, "T-1");
  report(0, charged);
  ASSERT_TRUE(runUntil([&] { return host().count("completePurchase") == 1; }));
  EXPECT_EQ(vc().getCurrency(), 550);
  EXPECT_EQ(lastAlertMessage(), "購入処理が完了しました。");
  EXPECT_EQ(lastAlertTitle(), "コイン550枚");
  // The store is told to finish the very receipt it reported.
  EXPECT_EQ(host().lastCall("completePurchase")->text(0), charged.at("Receipt"));
  saved = vc().GetCurrentPurchase();
  ASSERT_NE(saved, nullptr);
  // Once credited, the saved purchase equals a blank payload, so nothing is left to pick up at the
  // next start.
  EXPECT_EQ(*saved, AppBase::IapPayload::forReport(0)) << "cleared";

  // The same report again credits nothing more.
  report(0, charged);
  // The store is told a second time that the purchase is complete, or it could go on reporting it,
  // but the balance stays at 550.
  ASSERT_TRUE(runUntil([&] { return host().count("completePurchase") == 2; }));
  EXPECT_EQ(vc().getCurrency(), 550);
}

TEST_F(VcManagerCoinServerTest, AnInterruptedPurchaseReportedAgainOnTheNextStartIsCredited) {
  sellProduct(kBasicPack, "コイン100枚", 120);
  const std::string seq = buyUntilTheStore(kBasicPack);
  // The store charged; the game ended before the server heard of it.
  VcManager::purgeSharedInstance();
  // The purge dropped the old manager, so this is the launch request of a new one, as after a
  // restart.
  ASSERT_TRUE(queryServerParam());
  auto charged = signedPurchase(kBasicPack, seq, "T-7");
  charged.erase("SeqId");  // the store's report after a restart carries no sequence id
  report(0, charged);
  ASSERT_TRUE(runUntil([&] { return host().count("completePurchase") == 1; }));
  EXPECT_EQ(vc().getCurrency(), 100);
  EXPECT_EQ(vc().GetCurrentPurchase()->SeqId, "") << "cleared";
}

TEST_F(VcManagerCoinServerTest, AnInterruptedPurchaseIsFinishedByTappingThePackAgain) {
  sellProduct(kMegaPack, "コイン1200枚", 980);
  const std::string seq = buyUntilTheStore(kMegaPack);
  VcManager::purgeSharedInstance();
  ASSERT_TRUE(queryServerParam());
  // The store still holds the purchase: product state 2.
  auto product = AppBase::Host::StringMap{{"Result", "2"}, {"ProductId", kMegaPack}};
  // From here the host's store describes the pack as bought but not finished, and setPurchase
  // below supplies the signed purchase that goes with it.
  host().setProduct(kMegaPack, product);
  auto charged = signedPurchase(kMegaPack, seq, "T-9");
  charged["Name"] = "コイン1200枚";
  host().setPurchase(kMegaPack, charged);
  nextTimeTexts();
  vc().SelectPurchaseItem(kMegaPack);
  ASSERT_TRUE(runUntil([&] { return host().count("completePurchase") == 1; }));
  EXPECT_EQ(vc().getCurrency(), 1200);
  // The one call is from before the restart. The second tap found the held purchase and credited
  // it without charging again.
  EXPECT_EQ(host().count("beginPurchase"), 1u) << "no second store purchase";
  const auto* log = host().lastCall("trackLog");
  ASSERT_NE(log, nullptr);
}

TEST_F(VcManagerCoinServerTest, RestoresThreeRecordsOneAfterAnother) {
  sellProduct(kBasicPack, "コイン100枚", 120);
  sellProduct(kEconomyPack, "コイン550枚", 480);
  std::vector<AppBase::Host::StringMap> found;
  int t = 0;
  // The basic pack comes twice, with its own sequence and transaction ids each time, so equal
  // products must not be taken for one purchase. These purchases are begun but never reported, so
  // the balance is still 0 when the restore starts.
  for (const char* pack : {kBasicPack, kEconomyPack, kBasicPack}) {
    found.push_back(signedPurchase(pack, buyUntilTheStore(pack), "R-" + std::to_string(++t)));
  }
  host().setAnswer("beginRestore", AppBase::ScriptedHost::Answer::reporting(
                                       AppBase::ScriptedHost::When::Later, [&](const auto&) {
                                         std::vector<AppBase::ScriptedHost::Report> reports;
                                         for (auto record : found) {
                                           // Changes a copy of the record, marking it as restored.
                                           // Each record is reported with code 3, and the closing
                                           // code 4 carries no record.
                                           record["Result"] = "3";
                                           reports.push_back({3, record});
                                         }
                                         reports.push_back({4, std::nullopt});
                                         return reports;
                                       }));
  // Counted first, so that only an alert raised by the restore ends the wait.
  const std::size_t before = alerts();
  nextTimeTexts();
  // A null product id asks for a restore instead of a purchase.
  vc().SelectPurchaseItem(nullptr);
  EXPECT_EQ(waitForAlert(before), "3 個のアイテムをリストアしました。");
  // 100 + 550 + 100, one credit for each record.
  EXPECT_EQ(vc().getCurrency(), 750);
  EXPECT_EQ(host().count("completePurchase"), 3u);
  // The records waiting to be credited have all been worked off.
  EXPECT_TRUE(vc().RestoreItems().empty());
}

}  // namespace
