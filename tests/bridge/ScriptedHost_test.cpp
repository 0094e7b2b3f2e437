/*
 * Drives the native bridge against a scripted host and checks how that host records calls and
 * gives its answers. A test sets an answer under a host method's name, makes the bridge call, then
 * looks at what the callback heard or what the game posted. An answer may run inside the call,
 * wait for a frame or a pump, or be left for the test to give by hand. Host method names can
 * differ from the bridge's: ShareToLine is answered as "postToLine".
 */
#include "tests/support/ScriptedHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/NativeBridge.h"
#include "engine/director/Director.h"
#include "tests/bridge/BridgeTestSupport.h"

namespace {

using AppBase::IapPayload;
using AppBase::ScriptedHost;
using When = ScriptedHost::When;

class ScriptedHostTest : public ::testing::Test, public bridge_tests::BridgeTest {};

TEST_F(ScriptedHostTest, RecordsEveryCallWithItsArguments) {
  startBridge();
  // A null title has to arrive as null and not as an empty text, and the callback may be empty.
  bridge().ShowConfirmAlert(nullptr, "本文", {});
  const ScriptedHost::Call* call = host().lastCall("showConfirmAlert");
  // Stops the test here, because the lines below read through the pointer.
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->isNull(0));
  EXPECT_EQ(call->text(1), "本文");
  EXPECT_EQ(host().count("showConfirmAlert"), 1u);
  EXPECT_EQ(host().count("showNotifyAlert"), 0u);
}

TEST_F(ScriptedHostTest, AnsweringNowRunsTheFunctionInsideTheCall) {
  host().setAnswer("showConfirmAlert", ScriptedHost::Answer::now(1));
  std::vector<int> heard;
  // The vector is checked straight after the call, with no frame or pump between, so the answer
  // must have come from inside it.
  bridge().ShowConfirmAlert("t", "m", [&](int r) { heard.push_back(r); });
  EXPECT_EQ(heard, std::vector<int>{1});
}

TEST_F(ScriptedHostTest, AnsweringLaterWaitsForTheNextFrameAndAnswersOnce) {
  host().setAnswer("showConfirmAlert", ScriptedHost::Answer::later(0));
  std::vector<int> heard;
  bridge().ShowConfirmAlert("t", "m", [&](int r) { heard.push_back(r); });
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(host().laterAnswersWaiting(), 1u);

  // The pump delivers the waiting answer. The two frames after it would add a second 0 if the
  // answer were still queued.
  scripted.pump();
  game.advanceFrames(2);
  EXPECT_EQ(heard, std::vector<int>{0});
}

TEST_F(ScriptedHostTest, LaterAnswersArriveOnARunningFrameLoopWithoutPumping) {
  host().setAnswer("checkMovieReady", ScriptedHost::Answer::later(1));
  bridge().CheckMovieReady();
  EXPECT_EQ(game.posted().count("AppBaseMovieAdEnabled"), 0u);
  game.advanceFrames(1);
  EXPECT_EQ(game.posted().count("AppBaseMovieAdEnabled"), 1u);
}

TEST_F(ScriptedHostTest, AVideoAnsweredLaterEndsThePauseWhenPumped) {
  host().setAnswer("showMovie", ScriptedHost::Answer::later(1));
  bridge().ShowMovie();
  game.advanceFrames(3);  // the frame loop is stopped: nothing is delivered by it
  EXPECT_TRUE(game.director().isPaused());
  scripted.pump();
  EXPECT_FALSE(game.director().isPaused());
  // The host's answer of 1 reaches the game as a notification holding true.
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdCompleted"), engine::NotificationObject(true));
}

TEST_F(ScriptedHostTest, NeverLeavesTheAnswerToTheTest) {
  std::vector<int> heard;
  bridge().ShareToLine("t", 1, true);
  bridge().ShowCrossPromotion([&](int r) { heard.push_back(r); });
  // No answer was set for either method, so neither the pump nor the frames have anything to
  // deliver.
  scripted.pump();
  game.advanceFrames(2);
  EXPECT_TRUE(heard.empty());
  // The answers come in the opposite order to the calls, so each has to find its waiting call by
  // method name.
  host().answer("showCrossPromotion", 1);
  host().answer("postToLine", 1);
  EXPECT_EQ(heard, std::vector<int>{1});
  EXPECT_TRUE(game.settings().getBool("OEDS", false));
}

TEST_F(ScriptedHostTest, TextAnswersAndNull) {
  std::vector<std::optional<std::string>> heard;
  auto keep = [&](const char* text) {
    // Copies the text while the callback runs and keeps null apart from an empty text.
    heard.push_back(text ? std::optional<std::string>(text) : std::nullopt);
  };
  host().setAnswer("showNameInput", ScriptedHost::Answer::nowText("ルミ"));
  bridge().ShowNameInputView("デフォルト", "名前", keep);
  host().setAnswer("showNameInput", ScriptedHost::Answer::nowText(std::nullopt));
  bridge().ShowNameInputView("デフォルト", "名前", keep);
  bridge().ShowBrowserView("https://example.com", 0, keep);
  host().answerText("showBrowserView", "done");
  EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{"ルミ", std::nullopt, "done"}));
}

TEST_F(ScriptedHostTest, AWillingPlayerAnswersEverythingLater) {
  host().answerEverythingLater();
  std::vector<std::string> heard;
  std::vector<IapPayload> reports;
  // Copies the record, so the checks after the pump don't depend on the pointer staying valid.
  bridge().SetPurchaseCallBack([&](IapPayload* record) { reports.push_back(*record); });
  bridge().ShowNameInputView("ルミ", "名前を入力してください",
                             [&](const char* text) { heard.push_back(text ? text : "null"); });
  bridge().ShowConfirmAlert("t", "m", [&](int r) { heard.push_back(std::to_string(r)); });
  bridge().BeginPurchase("com.quorvane.lumetide.basicpack", "seq-1");
  bridge().BeginRestore();
  EXPECT_TRUE(heard.empty());

  scripted.pump();
  // The name input answers with the text it was opened with, and the confirmation answers 1.
  EXPECT_EQ(heard, (std::vector<std::string>{"ルミ", "1"}));
  // One report comes from the purchase and one from the restore. The purchase has Result 0
  // together with the Error text "zzz", so a filled Error alone does not mean failure.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Result, 0);
  EXPECT_EQ(reports[0].ProductId, "com.quorvane.lumetide.basicpack");
  EXPECT_EQ(reports[0].SeqId, "seq-1");
  EXPECT_EQ(reports[0].Error, "zzz");
  EXPECT_FALSE(reports[0].Receipt.empty());
  EXPECT_EQ(reports[1].Result, 4);
}

TEST_F(ScriptedHostTest, ReportsMadeFromTheCall) {
  // One call yields three reports, heard in list order. The last has no fields, so its ProductId
  // stays empty and the text is just "4".
  host().setAnswer(
      "beginRestore", ScriptedHost::Answer::reporting(When::Now, [](const ScriptedHost::Call&) {
        return std::vector<ScriptedHost::Report>{{3, AppBase::Host::StringMap{{"ProductId", "a"}}},
                                                 {3, AppBase::Host::StringMap{{"ProductId", "b"}}},
                                                 {4, std::nullopt}};
      }));
  std::vector<std::string> heard;
  bridge().SetPurchaseCallBack([&](IapPayload* record) {
    heard.push_back(std::to_string(record->Result) + record->ProductId);
  });
  bridge().BeginRestore();
  EXPECT_EQ(heard, (std::vector<std::string>{"3a", "3b", "4"}));
}

TEST_F(ScriptedHostTest, QueriesAnswerWhatTheTestSet) {
  host().setFlag("isLineEnabled", false);
  host().setMovieReady(0);
  // Only the address matters: the bridge must hand back the same pointer.
  int activity = 0;
  host().setActivity(&activity);
  EXPECT_FALSE(bridge().IsLineEnabled());
  EXPECT_TRUE(bridge().IsTwitterEnabled());
  EXPECT_EQ(bridge().IsMovieReady(), 0);
  EXPECT_EQ(bridge().GetActivity(), &activity);
  // With the method removed the query answers false, though its flag was never changed. Restoring
  // the method brings true back.
  host().removeMethod("isTwitterEnabled");
  EXPECT_FALSE(bridge().IsTwitterEnabled());
  host().restoreMethod("isTwitterEnabled");
  EXPECT_TRUE(bridge().IsTwitterEnabled());
}

TEST_F(ScriptedHostTest, ALaterAnswerQueuedByAGoneHostIsNotDelivered) {
  {
    // This second host lives only until the end of the block and leaves its later answer queued
    // behind it.
    testing_support::ScriptedHostFixture inner;
    inner->setAnswer("showInterstitial", ScriptedHost::Answer::later(1));
    inner.bridge().ShowInterstitial({});
  }
  // A caller of the live host waits in the same slot; only that host may answer it.
  int heard = 0;
  bridge().ShowInterstitial([&] { ++heard; });
  game.advanceFrames(2);  // the queued frame task finds its host gone
  EXPECT_EQ(heard, 0);
  // Shows that the silence above was not caused by a callback that had been lost.
  host().answer("showInterstitial", 1);
  EXPECT_EQ(heard, 1) << "the slot was listening";
}

}  // namespace
