/*
 * Checks how the Tapjoy controller connects, queues events and asks for coins, against a scripted
 * SDK in place of the real one. A test first sets how the SDK answers a connection, then drives
 * the controller and reads back what the SDK or the coin server was asked. The order matters,
 * because the first use of the controller already connects. With `When::Never` an attempt stays
 * open until `finishConnect`, which lets a test look at the waiting events in between.
 */
#include "tapjoy/TapjoyCtrl.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tapjoy/TapjoyConfig.h"
#include "tests/game/support/ScriptedTapjoy.h"
#include "tests/support/GameHarness.h"

using testing_support::ScriptedTapjoy;
using When = ScriptedTapjoy::When;

namespace {

struct TapjoyCtrlTest : ::testing::Test {
  testing_support::GameHarness h;
  testing_support::ScriptedTapjoyFixture tapjoy;
  ScriptedTapjoy& sdk() { return tapjoy.sdk(); }
  TapjoyCtrl& ctrl() { return *TapjoyCtrl::sharedInstance(); }
};

TEST_F(TapjoyCtrlTest, TheFirstUseConnectsWithTheDeviceAndTheBuildsKey) {
  // The host's answers are set before the first `ctrl()`, since that call connects and hands them
  // to the SDK.
  h.host().setText("getAppVersion", "2.3.4");
  h.host().setText("getDeviceIdentifire", "device-77");
  AppBase::NativeBridge::resetSharedInstance();
  ctrl();
  EXPECT_EQ(sdk().connectCalls(), 1);
  EXPECT_EQ(sdk().appDataVersion(), "2.3.4");
  EXPECT_EQ(sdk().userIds(), std::vector<std::string>{"device-77"});
  EXPECT_TRUE(std::regex_match(sdk().lastSdkKey(), std::regex("[A-Za-z0-9_]{60}")));
  EXPECT_EQ(sdk().lastSdkKey(), LUMETIDE_TAPJOY_SDK_KEY);
}

TEST_F(TapjoyCtrlTest, EventsTrackedWhileConnectingAreSentInOrderOnceConnected) {
  sdk().setConnectAnswer(When::Never, true);
  ctrl().TrackEvent("メニュー");
  ctrl().TrackEvent("ショップ");
  ctrl().TrackEvent("シェア");
  EXPECT_EQ(sdk().connectCalls(), 1) << "one attempt at a time";
  EXPECT_TRUE(sdk().trackedEvents().empty());
  EXPECT_EQ(ctrl().pendingCount(), 3u);

  sdk().finishConnect(true);
  EXPECT_EQ(sdk().trackedEvents(), (std::vector<std::string>{"メニュー", "ショップ", "シェア"}));
  EXPECT_FALSE(ctrl().isConnecting());
  ctrl().TrackEvent("経験値大");
  EXPECT_EQ(sdk().trackedEvents().back(), "経験値大") << "sent at once while connected";
  EXPECT_EQ(sdk().connectCalls(), 1);
}

TEST_F(TapjoyCtrlTest, AFailedConnectionDropsItsEventsAndTheNextEventStartsANewAttempt) {
  sdk().setConnectAnswer(When::Never, true);
  ctrl().TrackEvent("メニュー");
  ctrl().TrackEvent("ショップ");
  sdk().finishConnect(false);
  EXPECT_TRUE(sdk().trackedEvents().empty());
  EXPECT_EQ(ctrl().pendingCount(), 0u);
  EXPECT_FALSE(ctrl().isConnecting());
  EXPECT_EQ(sdk().connectCalls(), 1) << "nothing retries by itself";

  ctrl().TrackEvent("シェア");
  EXPECT_EQ(sdk().connectCalls(), 2);
  sdk().finishConnect(true);
  EXPECT_EQ(sdk().trackedEvents(), std::vector<std::string>{"シェア"});
}

TEST_F(TapjoyCtrlTest, ASecondReportOfOneAttemptDoesNothing) {
  sdk().setConnectAnswer(When::Later, false);
  ctrl().TrackEvent("メニュー");
  // "Later" keeps the failure queued until this call, so the attempt is still open while the event
  // is tracked.
  sdk().pump();  // the attempt fails
  EXPECT_EQ(sdk().connectCalls(), 1);
  sdk().setConnectAnswer(When::Never, true);
  ctrl().TrackEvent("ショップ");  // a new attempt
  EXPECT_EQ(sdk().connectCalls(), 2);
  EXPECT_TRUE(ctrl().isConnecting());
  EXPECT_EQ(ctrl().pendingCount(), 1u) << "the old attempt's end did not run it";
}

TEST_F(TapjoyCtrlTest, WithoutAnSdkTheConnectionFailsAndNothingWaits) {
  // `installSdk` hands back the SDK it replaces; it is put back at the end, before the fixture is
  // torn down.
  tapjoy::Sdk* scripted = tapjoy::installSdk(nullptr);
  ctrl().TrackEvent("メニュー");
  EXPECT_FALSE(ctrl().isConnecting());
  EXPECT_EQ(ctrl().pendingCount(), 0u);
  // Starts as true, so the check passes only if the answer false comes before `LoadPlacement`
  // returns.
  bool loaded = true;
  ctrl().LoadPlacement("NEWSボタン", [&](bool ready) { loaded = ready; });
  EXPECT_FALSE(loaded);
  tapjoy::installSdk(scripted);
}

TEST_F(TapjoyCtrlTest, QueryCurrencyAsksTheCoinServerForTheBalanceOnly) {
  // The single query counted below also shows that this call was not kept and sent once a server
  // was there.
  ctrl().QueryCurrency();  // no coin server yet: nothing to ask
  tapjoy.installCoinServer();
  ctrl().QueryCurrency();
  ASSERT_EQ(tapjoy.queries().size(), 1u);
  EXPECT_EQ(tapjoy.queries()[0].amount, 0);
  EXPECT_EQ(tapjoy.queries()[0].event, "");
  EXPECT_FALSE(tapjoy.queries()[0].hasDone);
}

}  // namespace
