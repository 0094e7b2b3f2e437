/*
 * Drives the desktop offer wall by taps and simulated time, with a lambda in place of the coin
 * server that answers at once. start() builds the host, a fresh bridge, the wall and the scene in
 * that order; a test then shows the placement, lets 2.5 seconds pass for the delayed connection,
 * taps buttons and checks the wall's state, its callbacks and its log file. The coin server
 * setting is static and its lambdas may capture a test's locals, so it is put back to null at the
 * end of the tests that set it.
 */
#include "hosts/desktop/tapjoy/DesktopTapjoy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/CallbackSlots.h"
#include "bridge/NativeBridge.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "hosts/desktop/host/DesktopHost.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tests/support/GameHarness.h"

namespace {

using desktop::DesktopTapjoy;

// Collects buttons parent first and in child order, hidden and covered ones included. The pointers
// own nothing and hold only until the tree changes.
void collect(engine::Node& node, std::vector<engine::MenuItem*>& out) {
  if (auto* item = dynamic_cast<engine::MenuItem*>(&node)) out.push_back(item);
  for (const auto& child : node.getChildren()) collect(*child, out);
}

// The set-up is a plain method instead of SetUp() because each test first chooses whether
// connections succeed.
struct DesktopTapjoyTest : ::testing::Test {
  testing_support::GameHarness game;
  std::optional<desktop::DesktopHost> host;
  std::optional<DesktopTapjoy> sdk;
  std::shared_ptr<engine::Scene> scene = engine::Scene::create();

  // The host is attached before the bridge is reset, so the next bridge is made on it. The
  // controller is purged after the wall is attached, so that it starts fresh with this one.
  void start(bool offline) {
    host.emplace(game.engine());
    host->attach();
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    DesktopTapjoy::Options options;
    options.failConnections = offline;
    options.logFile = game.saveFolder() / DesktopTapjoy::kLogFileName;
    sdk.emplace(game.engine(), options);
    sdk->attach();
    TapjoyCtrl::purgeSharedInstance();
    scene->addChild(engine::Layer::create());
    game.runScene(scene);
  }
  // Takes things down in the reverse order: the controller before the wall it talks to, the wall
  // before the host. The slots are emptied while the game still exists, because waiting callbacks
  // may hold its nodes.
  ~DesktopTapjoyTest() override {
    TapjoyCtrl::purgeSharedInstance();
    sdk.reset();
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    host.reset();
  }
  // Reads the file from disk anew on each call, so entries must be written out while the wall is
  // still alive. A missing file gives an empty text, which means a check that something is absent
  // also passes when there is no log yet.
  std::string log() {
    std::ifstream in(game.saveFolder() / DesktopTapjoy::kLogFileName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Taps the first button with the caption in the wall, or in the view given. It does not ask
  // whether the button is covered, which lets a test tap through to something lying beneath. No
  // frame is advanced afterwards, and a failure here ends only this helper, not the test that
  // called it.
  void tapButton(const std::string& caption, engine::Node* in = nullptr) {
    std::vector<engine::MenuItem*> items;
    if (!in) in = sdk->view();
    ASSERT_NE(in, nullptr);
    collect(*in, items);
    for (auto* item : items) {
      if (desktop::buttonCaption(*item) == caption) {
        const engine::Rect box = item->getWorldBoundingBox();
        game.tap({box.midX(), box.midY()});
        return;
      }
    }
    FAIL() << "no button " << caption;
  }
};

TEST_F(DesktopTapjoyTest, EventsReachTheLogOnceTheDelayedConnectionIsUp) {
  start(false);
  auto* ctrl = TapjoyCtrl::sharedInstance();
  ctrl->TrackEvent("メニュー");
  // One second is too short for the connection and two are enough. The event sent before then must
  // be kept and written once connected, while one sent afterwards reaches the log without another
  // frame.
  game.advanceSeconds(1.0);
  EXPECT_EQ(log().find("メニュー"), std::string::npos) << "still connecting";
  game.advanceSeconds(1.0);
  EXPECT_NE(log().find("connected"), std::string::npos);
  EXPECT_NE(log().find("event\tメニュー"), std::string::npos);
  ctrl->TrackEvent("ショップ");
  EXPECT_NE(log().find("event\tショップ"), std::string::npos);
}

TEST_F(DesktopTapjoyTest, OfflineEveryConnectionFailsAndNothingIsLogged) {
  start(true);
  auto* ctrl = TapjoyCtrl::sharedInstance();
  ctrl->TrackEvent("メニュー");
  // Starting without a value separates "not answered" from "answered no": the comparison with
  // false below fails if the callback never ran.
  std::optional<bool> loaded;
  ctrl->LoadPlacement(DesktopTapjoy::kOfferWall, [&](bool ready) { loaded = ready; });
  game.advanceSeconds(2.0);
  EXPECT_EQ(loaded, false);
  EXPECT_NE(log().find("connection failed"), std::string::npos);
  EXPECT_EQ(log().find("メニュー"), std::string::npos);
}

TEST_F(DesktopTapjoyTest, CompletingAnOfferAsksForItsRewardAndTheWallClosesOnItsButton) {
  start(false);
  auto* ctrl = TapjoyCtrl::sharedInstance();
  std::vector<int> credits;
  // The answer is given inside the call itself, so the offer is already done when the tap returns
  // and no frames are needed before the checks.
  TapjoyCtrl::SetCoinServer([&](int amount, const char*, TapjoyCtrl::CoinDone done) {
    credits.push_back(amount);
    if (done) done(amount, tapjoy::RewardOutcome::kPaid);
  });
  std::vector<bool> answers;
  ctrl->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(),
                      [&](bool v) { answers.push_back(v); });
  game.advanceSeconds(2.5);
  ASSERT_NE(sdk->view(), nullptr);
  EXPECT_TRUE(game.director().isPaused());
  EXPECT_TRUE(game.director().isAnimating()) << "the window keeps drawing the wall";

  const DesktopTapjoy::Offer& first = DesktopTapjoy::offers().front();
  tapButton("達成する");
  EXPECT_TRUE(sdk->offerDone(first.item));
  // Comparing the whole list checks the amount and also that the reward was asked for exactly
  // once.
  EXPECT_EQ(credits, std::vector<int>{first.quantity});
  game.advanceFrames(2);
  tapButton("閉じる");
  EXPECT_FALSE(game.director().isPaused());
  EXPECT_EQ(sdk->view(), nullptr);
  EXPECT_NE(log().find("offer completed\t" + first.item), std::string::npos);
  TapjoyCtrl::SetCoinServer(nullptr);
}

TEST_F(DesktopTapjoyTest, EscapeClosesTheWallAsItsCloseButtonDoes) {
  start(false);
  std::vector<bool> answers;
  TapjoyCtrl::sharedInstance()->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(),
                                              [&](bool v) { answers.push_back(v); });
  game.advanceSeconds(2.5);
  ASSERT_NE(sdk->view(), nullptr);
  game.director().escapeKeyPressed();
  game.advanceFrames(2);
  EXPECT_EQ(sdk->view(), nullptr);
  EXPECT_FALSE(game.director().isPaused());
  // Closing by key must answer the placement's callback as well, and only once.
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(DesktopTapjoyTest, TheVideosCloseOverTheWallCompletesItsOfferAndLeavesTheWallOpen) {
  start(false);
  std::vector<int> credits;
  TapjoyCtrl::SetCoinServer([&](int amount, const char*, TapjoyCtrl::CoinDone done) {
    credits.push_back(amount);
    if (done) done(amount, tapjoy::RewardOutcome::kPaid);
  });
  std::vector<bool> answers;
  TapjoyCtrl::sharedInstance()->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(),
                                              [&](bool v) { answers.push_back(v); });
  game.advanceSeconds(2.5);
  // The test relies on the last offer being a video, and on its button being the first one with
  // the watch caption.
  const DesktopTapjoy::Offer& video = DesktopTapjoy::offers().back();
  ASSERT_TRUE(video.video);
  tapButton("見る");
  ASSERT_NE(sdk->videoView(), nullptr);
  // The wall's own buttons lie under the video: a tap on them does nothing.
  tapButton("達成する");
  EXPECT_TRUE(credits.empty());
  EXPECT_NE(sdk->videoView(), nullptr);
  // The video has to run before its close button is used; the tap then goes to the video's view,
  // since the wall has a button with the same caption.
  game.advanceSeconds(6);
  tapButton("閉じる", sdk->videoView());
  EXPECT_EQ(sdk->videoView(), nullptr);
  EXPECT_EQ(credits, std::vector<int>{video.quantity}) << "the video's offer is paid";
  EXPECT_TRUE(sdk->offerDone(video.item));
  EXPECT_NE(sdk->view(), nullptr) << "the wall stays for the other offers";
  // The placement is answered when the wall closes, not when a video over it does, so nothing may
  // have arrived yet.
  EXPECT_TRUE(answers.empty());
  TapjoyCtrl::SetCoinServer(nullptr);
}

TEST_F(DesktopTapjoyTest, AnOfferDoneOnAnEarlierRunStaysDone) {
  start(false);
  TapjoyCtrl::SetCoinServer([](int amount, const char*, TapjoyCtrl::CoinDone done) {
    if (done) done(amount, tapjoy::RewardOutcome::kPaid);
  });
  TapjoyCtrl::sharedInstance()->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(), nullptr);
  game.advanceSeconds(2.5);
  tapButton("達成する");
  const DesktopTapjoy::Offer& first = DesktopTapjoy::offers().front();
  ASSERT_TRUE(sdk->offerDone(first.item));
  DesktopTapjoy::Options options;
  options.logFile = game.saveFolder() / DesktopTapjoy::kLogFileName;
  // A second instance on the same log plays the later run. It is never attached, so what it knows
  // comes from its constructor reading the file. The last offer, which was not completed, shows
  // that it does not simply take every offer as done.
  DesktopTapjoy again(game.engine(), options);
  EXPECT_TRUE(again.offerDone(first.item));
  EXPECT_FALSE(again.offerDone(DesktopTapjoy::offers().back().item));
  TapjoyCtrl::SetCoinServer(nullptr);
}

}  // namespace
