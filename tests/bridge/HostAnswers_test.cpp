// How the host's answers reach the game: on the main thread whatever thread the host answers
// on, and with texts whole or not at all.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "bridge/Sha1.h"
#include "engine/director/Director.h"
#include "tests/bridge/BridgeTestSupport.h"

namespace {

using namespace std::string_literals;
using AppBase::IapPayload;
using AppBase::NativeBridge;
namespace HostCallbacks = AppBase::HostCallbacks;

// GoogleTest builds a new fixture for each test, so heard starts empty every time.
class HostAnswersTest : public ::testing::Test, public bridge_tests::BridgeTest {
 protected:
  // Where and with what the caller's function ran.
  struct Heard {
    std::thread::id thread;
    std::string what;
  };
  std::vector<Heard> heard;

  // Takes no lock: an answer that ran on the host's thread by mistake would still be recorded
  // before fromAnotherThread returns, and its thread id would show it.
  void hear(std::string what) { heard.push_back({std::this_thread::get_id(), std::move(what)}); }
  static std::string textOf(const char* text) { return text ? text : "null"; }

  // Joining before returning means the entry point has finished when the caller looks, so an empty
  // list means the answer was queued and not merely late.
  static void fromAnotherThread(const std::function<void()>& answer) {
    std::thread host(answer);
    host.join();
  }
};

// One host entry point: start makes the request with a function to call back, answer plays the
// host, and expected is the text that function should report.
struct OffThreadCase {
  const char* name;
  std::function<void(NativeBridge&, const std::function<void(std::string)>&)> start;
  std::function<void()> answer;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the
// parameter's raw bytes.
void PrintTo(const OffThreadCase& c, std::ostream* out) {
  *out << c.name;
}

class OffThreadAnswerTest : public HostAnswersTest,
                            public ::testing::WithParamInterface<OffThreadCase> {};

TEST_P(OffThreadAnswerTest, RegressionAnAnswerFromAnotherThreadRunsOnTheMainThreadNextFrame) {
  const OffThreadCase& c = GetParam();
  game.advanceFrames(1);
  c.start(bridge(), [this](std::string what) { hear(std::move(what)); });

  fromAnotherThread(c.answer);
  EXPECT_TRUE(heard.empty()) << "the function ran on the host's thread";

  // The frame is what runs the queued answer; the thread id then has to be that of the thread
  // calling advanceFrames.
  game.advanceFrames(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].what, c.expected);
  EXPECT_EQ(heard[0].thread, std::this_thread::get_id());
}

// The maps live on the host's thread only: they must be read before the hand-over.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, OffThreadAnswerTest,
    ::testing::Values(
        OffThreadCase{"Alert",
                      [](NativeBridge& b, const auto& hear) {
                        // hear is captured by copy, because the std::function passed to start is a
                        // temporary that is gone when the answer comes a frame later.
                        b.ShowConfirmAlert("t", "m",
                                           [hear](int r) { hear("confirm:" + std::to_string(r)); });
                      },
                      [] { HostCallbacks::onAlertResult(1); }, "confirm:1"},
        OffThreadCase{"NameInput",
                      [](NativeBridge& b, const auto& hear) {
                        b.ShowNameInputView("ルミ", "名前", [hear](const char* text) {
                          hear("name:"s + (text ? text : "null"));
                        });
                      },
                      [] {
                        // This string is destroyed when the lambda returns, before the frame that
                        // delivers it, so the text has to be copied at the entry point.
                        std::string name = "ミナモ";
                        HostCallbacks::onInputResult(name);
                      },
                      "name:ミナモ"},
        OffThreadCase{"Share",
                      [](NativeBridge& b, const auto& hear) {
                        // A cross promotion is answered through the app promotion's entry point;
                        // the host's 2 arrives unchanged.
                        b.ShowCrossPromotion([hear](int r) { hear("cross:" + std::to_string(r)); });
                      },
                      [] { HostCallbacks::onAppPromotionClosed(2); }, "cross:2"},
        OffThreadCase{"Verification",
                      [](NativeBridge& b, const auto& hear) {
                        b.VerifyProduct("v", [hear](IapPayload* record) {
                          hear("verify:" + record->Receipt + ":" + std::to_string(record->Result));
                        });
                      },
                      [] {
                        // Without a Result key the record keeps the entry point's code, 6.
                        const std::map<std::string, std::string> map = {{"Receipt", "r"}};
                        HostCallbacks::onVerifyResult(6, &map);
                      },
                      "verify:r:6"},
        OffThreadCase{
            "PurchaseReport",
            [](NativeBridge& b, const auto& hear) {
              b.SetPurchaseCallBack([hear](IapPayload* record) {
                hear("purchase:" + record->ProductId + ":" + std::to_string(record->Result));
              });
            },
            [] {
              // Here the map has its own Result, and its "0" replaces the code 3.
              const std::map<std::string, std::string> map = {{"Result", "0"}, {"ProductId", "p"}};
              HostCallbacks::onPurchaseResult(3, &map);
            },
            "purchase:p:0"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HostAnswersTest, AnAnswerOnTheMainThreadStillRunsInsideTheEntryPoint) {
  bridge().ShowConfirmAlert("t", "m", [this](int r) { hear("confirm:" + std::to_string(r)); });
  // No frame is advanced after this, so the function can only have run inside the call.
  HostCallbacks::onAlertResult(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].thread, std::this_thread::get_id());
}

// Two hundred reports are sent while the main thread keeps running frames, so queuing and draining
// may overlap. The codes 0 to 199 must come out in sending order, none lost or doubled.
TEST_F(HostAnswersTest, ReportsFromAnotherThreadWhileFramesRunArriveInOrderOnTheMainThread) {
  game.advanceFrames(1);
  std::vector<int> codes;
  bool elsewhere = false;
  const std::thread::id main = std::this_thread::get_id();
  bridge().SetPurchaseCallBack([&](IapPayload* record) {
    elsewhere = elsewhere || std::this_thread::get_id() != main;
    codes.push_back(record->Result);
  });
  constexpr int kReports = 200;
  std::thread host([] {
    for (int i = 0; i < kReports; ++i) {
      const std::map<std::string, std::string> map = {{"Result", std::to_string(i)}};
      HostCallbacks::onPurchaseResult(4, &map);
    }
  });
  // The frame limit ends the wait if a report is lost, so the test fails on the size check instead
  // of hanging.
  while (codes.size() < static_cast<std::size_t>(kReports) && game.framesRun() < 100'000) {
    game.advanceFrames(1);
  }
  host.join();
  // One more frame after the join delivers what is still queued, so a surplus report would show in
  // the size.
  game.advanceFrames(1);
  ASSERT_EQ(codes.size(), static_cast<std::size_t>(kReports));
  for (int i = 0; i < kReports; ++i) EXPECT_EQ(codes[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(elsewhere);
}

TEST_F(HostAnswersTest, AVideoClosedFromAnotherThreadResumesTheEngineOnTheMainThread) {
  game.advanceFrames(1);
  bridge().ShowMovie();
  fromAnotherThread([] { HostCallbacks::onMovieAdClosed(1); });
  // The answer is only queued at this point, so the engine is still stopped as ShowMovie left it.
  EXPECT_TRUE(game.director().isPaused());
  EXPECT_FALSE(game.director().isAnimating());
  // Handed-over answers wait while the frame loop is stopped; a host that draws its video in
  // the game's window runs the loop on, as the desktop host does.
  game.director().startAnimation();
  game.advanceFrames(1);
  EXPECT_FALSE(game.director().isPaused());
  EXPECT_TRUE(game.director().isAnimating());
  EXPECT_EQ(game.posted().count("AppBaseMovieAdCompleted"), 1u);
}

TEST_F(HostAnswersTest, AnAnswerFromAnotherThreadWithNoWaitingObjectIsDropped) {
  game.advanceFrames(1);
  startBridge();
  fromAnotherThread([] {
    HostCallbacks::onAlertResult(1);
    HostCallbacks::onWebViewResult("x");
    HostCallbacks::onVerifyResult(0,
                                  static_cast<const std::map<std::string, std::string>*>(nullptr));
  });
  // No operation was started, so each queued answer finds an empty slot; a null map must be
  // tolerated as well.
  game.advanceFrames(2);
  EXPECT_TRUE(heard.empty());
}

struct NulTextCase {
  const char* name;
  const char* hostMethod;
};

void PrintTo(const NulTextCase& c, std::ostream* out) {
  *out << c.name;
}

class NulTextTest : public HostAnswersTest, public ::testing::WithParamInterface<NulTextCase> {};

TEST_P(NulTextTest, RegressionATextWithANulIsRefusedNotCut) {
  bridge_tests::LogCapture log;
  const NulTextCase& c = GetParam();
  const auto heardText = [this](const char* text) { hear(textOf(text)); };
  // The s suffix makes this a comparison of contents; without it two pointers would be compared.
  if (c.hostMethod == "showNameInput"s) {
    bridge().ShowNameInputView("ルミ", "名前", heardText);
  } else {
    bridge().ShowBrowserView("https://example.com", 1, heardText);
  }
  // The s literal keeps all five characters; cut at the NUL the function would hear "ab", while
  // refusal gives it a null pointer, which textOf writes as "null".
  host().answerText(c.hostMethod, "ab\0cd"s);

  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].what, "null");
  const std::string entry = c.hostMethod == "showNameInput"s ? "onInputResult" : "onWebViewResult";
  EXPECT_TRUE(log.contains("AppBase: The host's text for " + entry +
                           " holds a NUL character: it is refused and taken as no text"));
}

INSTANTIATE_TEST_SUITE_P(TextAnswers, NulTextTest,
                         ::testing::Values(NulTextCase{"NameInput", "showNameInput"},
                                           NulTextCase{"BrowserView", "showBrowserView"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(HostAnswersTest, TextsWithoutANulArriveWhole) {
  bridge().ShowNameInputView("ルミ", "名前", [this](const char* text) { hear(textOf(text)); });
  host().answerText("showNameInput", std::optional<std::string>("絵文字😀"));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].what, "絵文字😀");
}

TEST_F(HostAnswersTest, AnAddressWithANulIsNotOpened) {
  bridge_tests::LogCapture log;
  startBridge();
  // Cut at the NUL, this would be the same address as the next call's, so the single recorded call
  // shows that nothing shortened was sent.
  bridge().OpenUrl("https://example.com/app\0.other.example"s);
  bridge().OpenUrl("https://example.com/app"s);
  EXPECT_EQ(callsSinceStart(), std::vector<std::string>{"openUrl(\"https://example.com/app\")"});
  EXPECT_TRUE(
      log.contains("AppBase: OpenUrl: the address holds a NUL character and is not opened"));
}

TEST_F(HostAnswersTest, ABrowserViewWithANulInItsAddressIsNotShownAndItsCallerHearsItClosed) {
  bridge_tests::LogCapture log;
  game.advanceFrames(1);
  startBridge();
  bridge().ShowBrowserView("https://example.com/inquiry\0/x"s, 2,
                           [this](const char* text) { hear(textOf(text)); });
  // The host was not asked and the caller has not been told yet: the null answer comes with the
  // next frame, not inside ShowBrowserView.
  EXPECT_TRUE(callsSinceStart().empty());
  EXPECT_TRUE(heard.empty());
  game.advanceFrames(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].what, "null");
  EXPECT_TRUE(log.contains(
      "AppBase: ShowBrowserView: the address holds a NUL character and is not opened"));

  // The refused address does not block the view; a following one without a NUL reaches the host.
  bridge().ShowBrowserView("https://example.com/inquiry"s, 2, {});
  EXPECT_EQ(callsSinceStart(),
            std::vector<std::string>{"showBrowserView(\"https://example.com/inquiry\", 2)"});
}

TEST_F(HostAnswersTest, RegressionTheSha1TextReachesTheHostWhole) {
  // Eight characters with the NUL in fourth place; a path through C strings would hash only "did".
  const std::string text = "did\0-123"s;
  std::string out;
  bridge().createSHA1String(text, out);
  EXPECT_EQ(host().lastCall("createSHA1String")->text(0), text);
  EXPECT_EQ(out, AppBase::sha1Hex(text));
}

}  // namespace
