/*
 * Drives the bridge from both sides against a scripted host: tests call its operations and compare
 * the recorded host calls, then play the host by calling the HostCallbacks entry points and watch
 * what reaches the caller. One-shot operations keep their function in a slot that one answer
 * empties, while the purchase receiver stays for later reports. Videos also pause the engine, and
 * shares may set a settings flag. Replies read at construction have to be scripted before bridge()
 * is first called, and startBridge() leaves the construction's calls out of later comparisons.
 */
#include "bridge/NativeBridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/HostCallbacks.h"
#include "engine/director/Director.h"
#include "tests/bridge/BridgeTestSupport.h"

namespace {

using AppBase::IapPayload;
using AppBase::NativeBridge;
using AppBase::ScriptedHost;
namespace HostCallbacks = AppBase::HostCallbacks;

class NativeBridgeTest : public ::testing::Test, public bridge_tests::BridgeTest {};

TEST_F(NativeBridgeTest, ConstructionReadsTheDeviceDescriptionOnceInOrder) {
  // The getters run in the constructor, so these replies must be set before bridge() first builds
  // it.
  host().setText("getOsVersion", "13");
  host().setText("getDeviceLocale", "ja_JP");
  NativeBridge& b = bridge();
  // Asks for the shared bridge again: the list below still has six names, so the getters are not
  // repeated.
  NativeBridge::sharedInstance();

  EXPECT_EQ(
      host().methodNames(),
      (std::vector<std::string>{"getAppVersion", "getOsVersion", "getDeviceType",
                                "getDeviceIdentifire", "getAdvertisingId", "getDeviceLocale"}));
  EXPECT_EQ(b.appVersion, "1.0.0");
  // No getter in the list supplies this; the bridge sets it itself.
  EXPECT_EQ(b.platform, "Android");
  EXPECT_EQ(b.osVersion, "13");
  EXPECT_EQ(b.deviceType, "ScriptedDevice");
  EXPECT_EQ(b.deviceIdentifier, "scripted-device-0001");
  EXPECT_EQ(b.advertisingId, "scripted-ad-0001");
  EXPECT_EQ(b.deviceLocale, "ja_JP");
}

TEST_F(NativeBridgeTest, AFailedGetterLeavesItsStringEmptyForTheRun) {
  bridge_tests::LogCapture log;
  // Two kinds of failure: this getter exists and returns null, the next one cannot be found at
  // all. Both leave an empty string, and the missing one is checked to log its lookup.
  host().setText("getAdvertisingId", std::nullopt);
  host().removeMethod("getDeviceType");

  EXPECT_EQ(bridge().advertisingId, "");
  EXPECT_EQ(bridge().deviceType, "");
  EXPECT_EQ(bridge().appVersion, "1.0.0");
  EXPECT_TRUE(log.contains("AppBase: Failed to find static method id of getDeviceType"));
}

struct TextOperation {
  const char* getter;
  std::function<std::string(NativeBridge&, std::string&)> call;
};

class TextResultTest : public NativeBridgeTest,
                       public ::testing::WithParamInterface<TextOperation> {};

// Covers three host behaviours in turn: a text replaces the output, a null reply leaves it, and a
// missing method leaves it too. The return value is the output's text in each case, so "kept"
// comes back from both failures.
TEST_P(TextResultTest, FillsTheOutputAndReturnsItOrKeepsItOnNull) {
  const TextOperation& op = GetParam();
  startBridge();
  std::string out = "before";

  host().setText(op.getter, "2024-05-06 07:08:09");
  EXPECT_EQ(op.call(bridge(), out), "2024-05-06 07:08:09");
  EXPECT_EQ(out, "2024-05-06 07:08:09");

  host().setText(op.getter, std::nullopt);
  out = "kept";
  EXPECT_EQ(op.call(bridge(), out), "kept");
  EXPECT_EQ(out, "kept");

  host().removeMethod(op.getter);
  EXPECT_EQ(op.call(bridge(), out), "kept");
}

INSTANTIATE_TEST_SUITE_P(TimeTexts, TextResultTest,
                         ::testing::Values(TextOperation{"getCurrentDate",
                                                         [](NativeBridge& b, std::string& out) {
                                                           return b.GetCurrentDate(out);
                                                         }},
                                           TextOperation{"getEncBaseDate",
                                                         [](NativeBridge& b, std::string& out) {
                                                           return b.GetEncBaseDate(out);
                                                         }},
                                           TextOperation{"getEncryptDate",
                                                         [](NativeBridge& b, std::string& out) {
                                                           return b.GetEncryptDate("2024", out);
                                                         }}));

TEST_F(NativeBridgeTest, Sha1TextIsTheHostsDigestOfTheUtf8Bytes) {
  std::string out;
  bridge().createSHA1String("inprogress_item", out);
  // A SHA-1 digest has 20 bytes, written as 40 hexadecimal digits.
  EXPECT_EQ(out.size(), 40u);
  std::string again;
  bridge().createSHA1String("abc", again);
  // The well-known SHA-1 digest of "abc", so the algorithm and the lower-case form are both fixed.
  EXPECT_EQ(again, "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(bridge_tests::describe(*host().lastCall("createSHA1String")),
            "createSHA1String(\"abc\")");
}

// Every operation reaches its host method with its arguments as given.
struct Forwarding {
  const char* name;
  std::function<void(NativeBridge&)> call;
  std::vector<std::string> expected;
};

class ForwardingTest : public NativeBridgeTest, public ::testing::WithParamInterface<Forwarding> {};

TEST_P(ForwardingTest, ReachesTheHostMethodWithTheArguments) {
  startBridge();
  GetParam().call(bridge());
  // Whole lists are compared, so an extra call fails as well as a missing or changed one.
  EXPECT_EQ(callsSinceStart(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, ForwardingTest,
    ::testing::Values(
        Forwarding{"EncryptDateNull",
                   [](NativeBridge& b) {
                     std::string out;
                     // A null pointer reaches the host as null, not as an empty text.
                     b.GetEncryptDate(nullptr, out);
                   },
                   {"getEncryptDate(null)"}},
        Forwarding{"Activity",
                   [](NativeBridge& b) { EXPECT_EQ(b.GetActivity(), nullptr); },
                   {"getActivity()"}},
        Forwarding{"BusyIndicator",
                   [](NativeBridge& b) {
                     b.ShowBusyIndicator(nullptr, "待って");
                     b.HideBusyIndicator();
                   },
                   {"showBusyIndicator(null, \"待って\")", "hideBusyIndicator()"}},
        Forwarding{"BrowserView",
                   [](NativeBridge& b) {
                     b.ShowBrowserView("https://example.com/a", 2, {});
                     b.ShowBrowserView(nullptr, 0, {});
                   },
                   {"showBrowserView(\"https://example.com/a\", 2)", "showBrowserView(null, 0)"}},
        Forwarding{"NameInput",
                   [](NativeBridge& b) { b.ShowNameInputView("ルミ", "名前を入力", {}); },
                   {"showNameInput(\"ルミ\", \"名前を入力\")"}},
        Forwarding{"Alerts",
                   [](NativeBridge& b) {
                     b.ShowConfirmAlert(nullptr, "購入しますか？", {});
                     b.ShowNotifyAlert("題", nullptr, {});
                   },
                   {"showConfirmAlert(null, \"購入しますか？\")", "showNotifyAlert(\"題\", null)"}},
        Forwarding{"Store",
                   [](NativeBridge& b) {
                     IapPayload record;
                     // The record is filled on the bridge's side; the host sees the product id
                     // alone.
                     b.GetProduct("com.quorvane.lumetide.basicpack", &record);
                     b.QueryProducts({"pkey", "phash"}, {});
                     b.VerifyProduct("v", {});
                     b.BeginPurchase("com.quorvane.lumetide.megapack", "seq-9");
                     b.BeginRestore();
                     b.CompletePurchase("receipt", "signature");
                     b.GetPurchase("com.quorvane.lumetide.economypack", &record);
                   },
                   {"getProduct(\"com.quorvane.lumetide.basicpack\")",
                    "queryProducts([\"pkey\", \"phash\"])", "verifyProduct(\"v\")",
                    "beginPurchase(\"com.quorvane.lumetide.megapack\", \"seq-9\")",
                    "beginRestore()", "completePurchase(\"receipt\", \"signature\")",
                    "getPurchase(\"com.quorvane.lumetide.economypack\")"}},
        Forwarding{"TrackLog",
                   [](NativeBridge& b) {
                     // Given with product-id first but expected with did first, because the map
                     // iterates in key order.
                     b.TrackLog("[IAP] Send selected item.",
                                {{"product-id", "com.quorvane.lumetide.basicpack"}, {"did", "d"}});
                     b.TrackLog("empty", {});
                   },
                   {"trackLog(\"[IAP] Send selected item.\", {did: \"d\", product-id: "
                    "\"com.quorvane.lumetide.basicpack\"})",
                    "trackLog(\"empty\", {})"}},
        Forwarding{"Adverts",
                   [](NativeBridge& b) {
                     b.CreateAds();
                     b.ShowBanner(true);
                     b.ShowRectangle(false);
                     b.ShowNative(true);
                     b.ShowInterstitial({});
                     b.ShowAppPromotion({});
                     b.ShowCrossPromotion({});
                     b.CheckMovieReady();
                     // The scripted host answers 1 unless told otherwise, and the bridge returns
                     // it as a number.
                     EXPECT_EQ(b.IsMovieReady(), 1);
                   },
                   {"initAds()", "showBannerAd(true)", "showRectangleAd(false)",
                    "showNativeAd(true)", "showInterstitial()", "showAppPromotion()",
                    "showCrossPromotion()", "checkMovieReady()", "isMovieReady()"}},
        Forwarding{"Shares",
                   [](NativeBridge& b) {
                     b.ShareToTwitter("ツイート", 3, true);
                     b.ShareToFacebook("投稿", 4, false);
                     b.ShareToLine("ライン", 5, true);
                     EXPECT_TRUE(b.IsLineEnabled());
                     EXPECT_TRUE(b.IsTwitterEnabled());
                     EXPECT_TRUE(b.IsFacebookEnabled());
                   },
                   {"postToTwitter(\"ツイート\", 3, true)", "postToFacebook(\"投稿\", 4, false)",
                    "postToLine(\"ライン\", 5, true)", "isLineEnabled()", "isTwitterEnabled()",
                    "isFacebookEnabled()"}},
        Forwarding{"UrlAndLifecycle",
                   [](NativeBridge& b) {
                     b.OpenUrl("https://example.com/review");
                     b.AppEnterBackground();
                     b.AppEnterForeground();
                     // DebugLog makes no host call: the expected list ends with the foreground
                     // call.
                     b.DebugLog("tag", "text");
                   },
                   {"openUrl(\"https://example.com/review\")", "appEnterBackground()",
                    "appEnterForeground()"}},
        Forwarding{
            "LocalNotifications",
            [](NativeBridge& b) {
              b.CancelLocalNotification(3);
              b.ShowLocalNotification("また遊んでね", 172800, 3);
            },
            {"cancelLocalNotification(3)", "showLocalNotification(\"また遊んでね\", 172800, 3)"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NativeBridgeTest, AMissingHostMethodDoesNothingAndLogsTheLookup) {
  // The bridge is built first, so only the four removed operations are affected and not the
  // getters of construction.
  startBridge();
  bridge_tests::LogCapture log;
  host().removeMethod("isLineEnabled");
  host().removeMethod("isMovieReady");
  host().removeMethod("canMakePurchase");
  host().removeMethod("getProduct");

  EXPECT_FALSE(bridge().IsLineEnabled());
  EXPECT_EQ(bridge().IsMovieReady(), 0);
  std::string message = "unchanged";
  EXPECT_FALSE(bridge().CanMakePurchase(message));
  IapPayload record;
  record.Name = "kept";
  bridge().GetProduct("com.quorvane.lumetide.basicpack", &record);

  EXPECT_EQ(record.Name, "kept");
  // A failed lookup ends the operation before the call, so nothing is recorded and the log line
  // tells of it.
  EXPECT_TRUE(callsSinceStart().empty());
  EXPECT_TRUE(log.contains("AppBase: Failed to find static method id of isLineEnabled"));
  EXPECT_TRUE(log.contains("AppBase: Failed to find static method id of getProduct"));
}

TEST_F(NativeBridgeTest, AnOperationTheHostLacksDiscardsItsCallbackObject) {
  int confirmed = 0;
  int second = 0;
  bridge().ShowConfirmAlert("t", "m", [&](int) { ++confirmed; });
  // Removed between the two alerts: the first reaches the host and waits, the second fails its
  // lookup. Storing the new function before that lookup would lose the first one.
  host().removeMethod("showNotifyAlert");
  bridge().ShowNotifyAlert("t", "m", [&] { ++second; });

  HostCallbacks::onAlertResult(1);
  // The waiting confirmation was not replaced by an alert that never reached the host.
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(second, 0);
}

TEST_F(NativeBridgeTest, ConfirmAlertGetsTheHostsNumber) {
  std::vector<int> answers;
  bridge().ShowConfirmAlert(nullptr, "m", [&](int result) { answers.push_back(result); });
  // Seven shows that the number is passed on as it is and not reduced to 0 or 1.
  HostCallbacks::onAlertResult(7);
  EXPECT_EQ(answers, std::vector<int>{7});
}

// Confirm and notify alerts share one slot, so the later function displaces the earlier, which
// never hears anything. The first answer uses up the notify function and the second finds the slot
// empty.
TEST_F(NativeBridgeTest, ASecondAlertReplacesTheFirst) {
  int confirmCalls = 0;
  int notifyCalls = 0;
  bridge().ShowConfirmAlert("t", "m", [&](int) { ++confirmCalls; });
  bridge().ShowNotifyAlert("t", "m", [&] { ++notifyCalls; });
  HostCallbacks::onAlertResult(1);
  HostCallbacks::onAlertResult(1);
  EXPECT_EQ(confirmCalls, 0);
  EXPECT_EQ(notifyCalls, 1);
}

// An entry point may be called with nothing waiting, for instance after an answer was already
// given. Ten of them are called here with no operation started; none may post a notification or
// leave the engine paused.
TEST_F(NativeBridgeTest, AnAnswerWithNoWaitingObjectIsDropped) {
  HostCallbacks::onAlertResult(1);
  HostCallbacks::onInputResult("x");
  HostCallbacks::onWebViewResult(nullptr);
  HostCallbacks::onInterstistilClosed(1);
  HostCallbacks::onAppPromotionClosed(1);
  HostCallbacks::onMovieAdClosed(1);
  HostCallbacks::onMovieAdEnable(1);
  HostCallbacks::onProductsResult(1);
  HostCallbacks::nativeSocialFinished(1);
  HostCallbacks::onVerifyResult(0, static_cast<const AppBase::Host::StringMap*>(nullptr));
  EXPECT_EQ(game.posted().all().size(), 0u);
  EXPECT_FALSE(game.director().isPaused());
}

// The slot has to be emptied before the function runs. The answer 1 goes to the first function,
// which stores the second; 0 then goes to the second, and the last 1 finds nothing. Clearing the
// slot after the call would throw away the new alert.
TEST_F(NativeBridgeTest, AFunctionStartingANewAlertInsideItsAnswerKeepsTheNewObject) {
  std::vector<std::string> heard;
  bridge().ShowConfirmAlert("1", "first", [&](int result) {
    heard.push_back("first " + std::to_string(result));
    bridge().ShowConfirmAlert("2", "second",
                              [&](int r) { heard.push_back("second " + std::to_string(r)); });
  });
  HostCallbacks::onAlertResult(1);
  HostCallbacks::onAlertResult(0);
  HostCallbacks::onAlertResult(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "second 0"}));
}

TEST_F(NativeBridgeTest, NotifyStyleOperationsCallTheFunctionWithoutTheNumber) {
  int interstitial = 0;
  int promotion = 0;
  bridge().ShowInterstitial([&] { ++interstitial; });
  bridge().ShowAppPromotion([&] { ++promotion; });
  HostCallbacks::onInterstistilClosed(0);
  HostCallbacks::onAppPromotionClosed(5);
  EXPECT_EQ(interstitial, 1);
  EXPECT_EQ(promotion, 1);

  // Empty functions are fine.
  bridge().ShowNotifyAlert("t", "m", {});
  bridge().ShowInterstitial({});
  // Calling an empty std::function throws, so these answers must pass it by.
  HostCallbacks::onAlertResult(1);
  HostCallbacks::onInterstistilClosed(1);
}

TEST_F(NativeBridgeTest, CrossPromotionSharesTheAppPromotionSlot) {
  int appPromotion = 0;
  std::vector<int> cross;
  bridge().ShowAppPromotion([&] { ++appPromotion; });
  // Takes the place of the app promotion's function, which is then never called. The host's
  // closing answer reaches the cross promotion with its number.
  bridge().ShowCrossPromotion([&](int result) { cross.push_back(result); });
  HostCallbacks::onAppPromotionClosed(1);
  EXPECT_EQ(appPromotion, 0);
  EXPECT_EQ(cross, std::vector<int>{1});
}

TEST_F(NativeBridgeTest, TextAnswersReachTheFunctionIncludingNull) {
  std::vector<std::optional<std::string>> names;
  bridge().ShowNameInputView("ルミ", "名前", [&](const char* text) {
    // The optional keeps a null answer apart from an empty text.
    names.push_back(text ? std::optional<std::string>(text) : std::nullopt);
  });
  HostCallbacks::onInputResult(nullptr);
  bridge().ShowBrowserView("https://example.com", 1, [&](const char* text) {
    names.push_back(text ? std::optional<std::string>(text) : std::nullopt);
  });
  HostCallbacks::onWebViewResult("closed");
  EXPECT_EQ(names, (std::vector<std::optional<std::string>>{std::nullopt, "closed"}));
}

// ShowMovie stops the frame loop, and onMovieAdClosed starts it again and posts the result. While
// it is stopped the five requested frames are not counted. On the main thread the answer takes
// effect at once, with no frame needed.
TEST_F(NativeBridgeTest, ShowMoviePausesTheEngineUntilTheHostAnswers) {
  game.advanceFrames(1);
  bridge().ShowMovie();
  EXPECT_TRUE(game.director().isPaused());
  EXPECT_FALSE(game.director().isAnimating());
  const auto framesBefore = game.director().getTotalFrames();
  game.advanceFrames(5);
  EXPECT_EQ(game.director().getTotalFrames(), framesBefore);

  HostCallbacks::onMovieAdClosed(1);
  EXPECT_FALSE(game.director().isPaused());
  EXPECT_TRUE(game.director().isAnimating());
  // last() can give null, so this is asserted before the next line dereferences it.
  ASSERT_NE(game.posted().last("AppBaseMovieAdCompleted"), nullptr);
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdCompleted"), engine::NotificationObject(true));
}

TEST_F(NativeBridgeTest, AMovieNotWatchedToTheEndStillResumesTheEngine) {
  bridge().ShowMovie();
  // Zero changes the posted value to false, but the engine resumes all the same.
  HostCallbacks::onMovieAdClosed(0);
  EXPECT_FALSE(game.director().isPaused());
  EXPECT_TRUE(game.director().isAnimating());
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdCompleted"), engine::NotificationObject(false));
}

TEST_F(NativeBridgeTest, RegressionAMovieTheHostCannotShowDoesNotFreezeTheGame) {
  // Without the method no answer will come, so a pause left in place here would never be lifted.
  host().removeMethod("showMovie");
  bridge().ShowMovie();
  EXPECT_FALSE(game.director().isPaused());
  EXPECT_TRUE(game.director().isAnimating());
}

TEST_F(NativeBridgeTest, MovieReadinessIsPostedAsABoxedBool) {
  bridge().CheckMovieReady();
  // The 2 is posted as true, so readiness is not a comparison with 1. A share's code differs:
  // there 2 does not earn the bonus.
  HostCallbacks::onMovieAdEnable(2);
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdEnabled"), engine::NotificationObject(true));
  bridge().CheckMovieReady();
  HostCallbacks::onMovieAdEnable(0);
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdEnabled"), engine::NotificationObject(false));
}

struct ShareCase {
  const char* name;
  // A pointer to member function, which lets one test body serve all three share operations.
  void (NativeBridge::*share)(const char*, int, bool);
  bool withBonus;
  int answer;
  bool bonusPending;
};

class ShareTest : public NativeBridgeTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareTest, OnlyACompletedBonusShareSetsTheBonusFlag) {
  const ShareCase& c = GetParam();
  (bridge().*c.share)("text", 4, c.withBonus);
  HostCallbacks::nativeSocialFinished(c.answer);
  // The flag is read after reopenSettings, so it has to outlast that call.
  game.reopenSettings();
  EXPECT_EQ(game.settings().getBool("OEDS", false), c.bonusPending);
}

// The flag needs both conditions: the share was made with a bonus and the host answered 1. A bonus
// share answered 0 or 2 leaves it unset, as does a completed share without a bonus.
INSTANTIATE_TEST_SUITE_P(
    Shares, ShareTest,
    ::testing::Values(
        ShareCase{"LineBonusDone", &NativeBridge::ShareToLine, true, 1, true},
        ShareCase{"LineBonusCancelled", &NativeBridge::ShareToLine, true, 0, false},
        ShareCase{"LineNoBonus", &NativeBridge::ShareToLine, false, 1, false},
        ShareCase{"TwitterBonusDone", &NativeBridge::ShareToTwitter, true, 1, true},
        ShareCase{"TwitterBonusOtherCode", &NativeBridge::ShareToTwitter, true, 2, false},
        ShareCase{"FacebookBonusDone", &NativeBridge::ShareToFacebook, true, 1, true},
        ShareCase{"FacebookNoBonus", &NativeBridge::ShareToFacebook, false, 1, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NativeBridgeTest, ABonusShareWithoutTheGamesRuleEarnsNothing) {
  // Takes away the rule the fixture installed. The rule is shared by all bridges, but the
  // fixture's destructor clears it anyway, so nothing has to be put back.
  NativeBridge::SetShareBonusRule({});
  bridge_tests::LogCapture log;
  bridge().ShareToLine("text", 4, true);
  HostCallbacks::nativeSocialFinished(1);
  game.reopenSettings();
  // Checks that the key was never written, which getBool with a false default could not tell from
  // a stored false.
  EXPECT_FALSE(game.settings().contains("OEDS"));
  EXPECT_TRUE(
      log.contains("AppBase: A share finished with a bonus, but no rule says what it earns"));
}

TEST_F(NativeBridgeTest, CanMakePurchaseExplainsARefusal) {
  std::string message = "untouched";
  EXPECT_TRUE(bridge().CanMakePurchase(message));
  // Permission leaves the message alone; the refusal below replaces it with two lines that name
  // the device's restrictions as the cause.
  EXPECT_EQ(message, "untouched");
  host().setFlag("canMakePurchase", false);
  EXPECT_FALSE(bridge().CanMakePurchase(message));
  EXPECT_EQ(message,
            "ご利用の端末の機能制限設定によりご購入頂けません。\n端末の設定をご確認ください。");
}

TEST_F(NativeBridgeTest, CompletePurchaseNeedsBothTexts) {
  startBridge();
  bridge().CompletePurchase("receipt", nullptr);
  bridge().CompletePurchase(nullptr, "signature");
  EXPECT_TRUE(callsSinceStart().empty());
  // Empty texts count as present: only a null pointer stops the call.
  bridge().CompletePurchase("", "");
  EXPECT_EQ(callsSinceStart(), std::vector<std::string>{"completePurchase(\"\", \"\")"});
}

TEST_F(NativeBridgeTest, ProductAndPurchaseMapsAreReadIntoTheRecord) {
  host().setProduct("com.quorvane.lumetide.basicpack",
                    AppBase::Host::StringMap{{"Result", "1"},
                                             {"Name", "コイン100枚"},
                                             {"Price", "¥120"},
                                             {"PriceVal", "120"},
                                             {"Currency", "JPY"}});
  IapPayload record;
  // The product map has no SeqId, so this earlier value must survive the read.
  record.SeqId = "kept";
  bridge().GetProduct("com.quorvane.lumetide.basicpack", &record);
  EXPECT_EQ(record.Result, 1);
  EXPECT_EQ(record.Name, "コイン100枚");
  EXPECT_EQ(record.Price, "¥120");
  EXPECT_EQ(record.PriceVal, "120");
  EXPECT_EQ(record.Currency, "JPY");
  EXPECT_EQ(record.SeqId, "kept");

  IapPayload untouched;
  untouched.Name = "before";
  // Only a product was scripted under this id, not a purchase, so the lookup leaves the record as
  // it was.
  bridge().GetPurchase("com.quorvane.lumetide.basicpack", &untouched);
  EXPECT_EQ(untouched.Name, "before");
}

// The code given to the entry point is a default that a Result in the map overrides. 3 with "0"
// gives 0, 5 without a Result stays 5, and a null map still produces a record, with 4 and an empty
// PriceVal.
TEST_F(NativeBridgeTest, PurchaseReportsReachTheReceiverWithTheMapsResult) {
  std::vector<IapPayload> reports;
  // The record is copied, so the checks do not depend on how long the pointer stays valid.
  bridge().SetPurchaseCallBack([&](IapPayload* record) { reports.push_back(*record); });

  const AppBase::Host::StringMap withResult = {{"Result", "0"}, {"ProductId", "p"}};
  HostCallbacks::onPurchaseResult(3, &withResult);
  const AppBase::Host::StringMap noType = {{"SeqId", "s"}};
  HostCallbacks::onPurchaseResult(5, &noType);
  HostCallbacks::onPurchaseResult(4, static_cast<const AppBase::Host::StringMap*>(nullptr));

  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Result, 0);
  EXPECT_EQ(reports[0].ProductId, "p");
  EXPECT_EQ(reports[1].Result, 5);
  EXPECT_EQ(reports[1].Type, 0);
  EXPECT_EQ(reports[1].SeqId, "s");
  EXPECT_EQ(reports[2].Result, 4);
  EXPECT_EQ(reports[2].PriceVal, "");
}

TEST_F(NativeBridgeTest, PurchaseReportsBeforeAReceiverIsSetAreDropped) {
  // Builds the bridge, so the first report is lost for want of a receiver and not of a bridge.
  bridge();
  HostCallbacks::onPurchaseResult(0, static_cast<const AppBase::Host::StringMap*>(nullptr));
  int heard = 0;
  bridge().SetPurchaseCallBack([&](IapPayload*) { ++heard; });
  HostCallbacks::onPurchaseResult(0, static_cast<const AppBase::Host::StringMap*>(nullptr));
  HostCallbacks::onPurchaseResult(1, static_cast<const AppBase::Host::StringMap*>(nullptr));
  // Two and not three: the early report is not kept for later, and the receiver stays in place
  // after its first report.
  EXPECT_EQ(heard, 2);
}

// The receiver is swapped out from inside its own call, so the running function has to stay alive
// until it returns. The new one applies from the next report.
TEST_F(NativeBridgeTest, AReceiverMayReplaceItselfWhileItRuns) {
  std::vector<std::string> heard;
  bridge().SetPurchaseCallBack([&](IapPayload*) {
    heard.push_back("first");
    bridge().SetPurchaseCallBack([&](IapPayload*) { heard.push_back("second"); });
  });
  HostCallbacks::onPurchaseResult(0, static_cast<const AppBase::Host::StringMap*>(nullptr));
  HostCallbacks::onPurchaseResult(0, static_cast<const AppBase::Host::StringMap*>(nullptr));
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
}

// Verification and product query are one-shot, unlike the purchase receiver, so the repeated
// answers are dropped.
TEST_F(NativeBridgeTest, VerificationAndProductQueryAnswerOnce) {
  std::vector<IapPayload> verified;
  std::vector<int> queried;
  bridge().VerifyProduct("text", [&](IapPayload* record) { verified.push_back(*record); });
  bridge().QueryProducts({"a", "b"}, [&](int result) { queried.push_back(result); });
  // " -2x" is read by its leading number: the blank is skipped, the sign taken and reading stops
  // at x, giving -2. There is no Result, so the code 6 stands.
  const AppBase::Host::StringMap map = {{"Receipt", "r"}, {"Type", " -2x"}};
  HostCallbacks::onVerifyResult(6, &map);
  HostCallbacks::onVerifyResult(6, &map);
  HostCallbacks::onProductsResult(0);
  HostCallbacks::onProductsResult(0);
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_EQ(verified[0].Result, 6);
  EXPECT_EQ(verified[0].Type, -2);
  EXPECT_EQ(verified[0].Receipt, "r");
  EXPECT_EQ(queried, std::vector<int>{0});
}

TEST_F(NativeBridgeTest, AppFinishedStopsTheFrameLoopAndTellsTheShell) {
  int finished = 0;
  // The handler refers to a local variable and is kept outside this test, so the previous one is
  // put back before the test ends.
  auto previous = HostCallbacks::setAppFinishedHandler([&] { ++finished; });
  HostCallbacks::nativeAppFinished();
  HostCallbacks::setAppFinishedHandler(std::move(previous));
  EXPECT_FALSE(game.director().isAnimating());
  EXPECT_EQ(finished, 1);
}

TEST_F(NativeBridgeTest, WithoutAHostEveryOperationIsHarmless) {
  AppBase::Host* scriptedHost = AppBase::installHost(nullptr);
  // A bridge built earlier would still hold the scripted host's texts; the next bridge() reads
  // them again without a host, and appVersion is empty.
  NativeBridge::resetSharedInstance();
  EXPECT_EQ(bridge().appVersion, "");
  EXPECT_FALSE(bridge().IsTwitterEnabled());
  int heard = 0;
  bridge().ShowConfirmAlert("t", "m", [&](int) { ++heard; });
  // The alert had no host to go to, so its function was discarded and this answer finds nothing.
  HostCallbacks::onAlertResult(1);
  EXPECT_EQ(heard, 0);
  AppBase::installHost(scriptedHost);
}

}  // namespace
