// The desktop game's own ways to coins, through its own screens, paid by the real coin server
// with the shipped configuration: every offer of the offer wall and a pack of the desktop store,
// each exactly what its screen promised, once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/GameApplication.h"
#include "bridge/CallbackSlots.h"
#include "bridge/NativeBridge.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/text/Label.h"
#include "hosts/desktop/host/DesktopHost.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "hosts/desktop/tapjoy/DesktopTapjoy.h"
#include "protocol/Protocol.h"
#include "server/TimeEncrypter.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/support/GameHarness.h"

namespace {

using desktop::DesktopHost;
using desktop::DesktopTapjoy;

// Each test runs the game, a coin server process, the desktop host and the offer wall together.
// The host and the wall are optionals because they can only be built in SetUp, once the engine and
// the server's port exist, and because TearDown must destroy them at chosen points. The game is
// declared first, so as a member it is destroyed last, after everything that was built on its
// engine.
struct DesktopEarningsTest : ::testing::Test {
  testing_support::GameHarness game;
  coin::testing::CoinServerProcess server;
  std::optional<DesktopHost> host;
  std::optional<DesktopTapjoy> sdk;
  std::shared_ptr<engine::Scene> scene = engine::Scene::create();

  // A failed ASSERT here skips the test body, but TearDown still runs; that is why it only resets
  // optionals and static settings, which also works when the host and the wall were never built.
  void SetUp() override {
    ASSERT_TRUE(server.start()) << server.log();
    VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
    game.setWallClock(static_cast<std::int64_t>(std::time(nullptr)));  // the server's clock
    host.emplace(game.engine());
    // As the desktop game does: its time texts are the game's own.
    host->setTimeTexts({[] {
                          // The returned optional holds its own string, so nothing refers to the
                          // local buffer once the lambda has ended. The two lambdas below follow
                          // the same rule.
                          std::string out;
                          return std::optional<std::string>(TimeEncrypter::GetCurrentDate(out));
                        },
                        [] {
                          std::string out;
                          return std::optional<std::string>(TimeEncrypter::GetEncBaseDate(out));
                        },
                        [](const char* text) {
                          std::string out;
                          return std::optional<std::string>(
                              TimeEncrypter::GetEncryptDate(text, out));
                        }});
    host->attach();
    // The slots and the bridge are shared by the whole process, so those of an earlier test are
    // dropped. This comes after the host is attached because a new bridge reads its device texts
    // from the installed host.
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    DesktopTapjoy::Options options;
    options.logFile = game.saveFolder() / DesktopTapjoy::kLogFileName;
    sdk.emplace(game.engine(), options);
    sdk->attach();
    // Both controllers are process-wide too. Purging them after the wall is attached means the
    // next sharedInstance() starts fresh against this test's wall and server address.
    TapjoyCtrl::purgeSharedInstance();
    VcManager::purgeSharedInstance();
    TapjoyCtrl::SetCoinServer(&GameApplication::reportToCoinServer);
    VcManager::sharedInstance();  // listens for the store's reports from the start
    scene->addChild(engine::Layer::create());
    game.runScene(scene);
  }
  // The static settings go back first, so that a later test in the same process reports no coins
  // to this server and does not use its port. The wall is destroyed before the host, and the slots
  // are emptied while the game still lives, since waiting answers may hold its nodes.
  void TearDown() override {
    TapjoyCtrl::SetCoinServer(nullptr);
    VcManager::purgeSharedInstance();
    VcManager::SetServerBaseUrl(std::string(protocol::kDefaultBaseUrl));
    TapjoyCtrl::purgeSharedInstance();
    sdk.reset();
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    host.reset();
  }

  // Visits a node before its children, and children in their list order, which is what "first"
  // means in press(). The visitor must not add or remove nodes, because the child lists are being
  // iterated.
  static void walk(engine::Node& node, const std::function<void(engine::Node&)>& visit) {
    visit(node);
    for (const auto& child : node.getChildren()) walk(*child, visit);
  }
  // Looks only in the host's overlay, not in the game's scene, and compares the whole text: a
  // label reading "10coin" does not satisfy a search for "0coin". Labels hidden by themselves or
  // by a parent do not count.
  bool shows(const std::string& text) {
    bool found = false;
    walk(host->overlay(), [&](engine::Node& n) {
      auto* label = dynamic_cast<engine::Label*>(&n);
      found = found || (label && label->isVisibleInHierarchy() && label->getString() == text);
    });
    return found;
  }
  // A loopback port that was free a moment ago and that nothing listens on.
  static int closedPort() {
    // The zeroed address leaves the port at 0, which asks the system to pick a free one. The
    // socket is never put into listening, so a later connection to that port finds nobody.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    // The order matters: only after a successful bind does getsockname() write the chosen port
    // back into the address. If either call fails, port 1 is returned instead.
    const bool bound = ::bind(fd, raw, length) == 0 && ::getsockname(fd, raw, &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 1;
  }
  // Lists the visible overlay texts for a failure message, so a failed wait tells what the screen
  // showed instead.
  std::string texts() {
    std::string out;
    walk(host->overlay(), [&](engine::Node& n) {
      auto* label = dynamic_cast<engine::Label*>(&n);
      if (label && label->isVisibleInHierarchy()) out += label->getString() + " | ";
    });
    return out;
  }
  // Taps the first shown button with this caption under `root` (the host's overlay by default).
  bool press(const std::string& caption, engine::Node* root = nullptr) {
    // The walk only remembers the button and the tap comes after it, because a tap may rebuild the
    // very tree being walked. The tap goes to the middle of the button's box, like a player's
    // touch, and one frame lets its effect show. True means that a button was found and tapped,
    // not that it did anything.
    engine::MenuItem* found = nullptr;
    walk(root ? *root : host->overlay(), [&](engine::Node& n) {
      auto* item = dynamic_cast<engine::MenuItem*>(&n);
      if (!found && item && item->isVisibleInHierarchy() &&
          desktop::buttonCaption(*item) == caption) {
        found = item;
      }
    });
    if (!found) return false;
    const engine::Rect box = found->getWorldBoundingBox();
    game.tap({box.midX(), box.midY()});
    game.advanceFrames(1);
    return true;
  }
  // Frames in real time (the server answers on its own clock) until `done` holds.
  bool waitFor(const std::function<bool()>& done) {
    // The deadline uses the real clock because the game's own time moves only with
    // advanceFrames(). With 2 ms of sleep a frame, ten seconds allow at most about 5000 frames.
    // The condition is called before each frame and once more at the end, so it must have no side
    // effects.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      game.advanceFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // Asks the server directly, past the game and its base URL, so it works even while the game is
  // pointed elsewhere. It uses the host's device identifier and therefore reads the account the
  // game is paid on. The amount 0 adds nothing, and the signature must be made over that same "0".
  // A failed query gives -1, which cannot be mistaken for an expected balance of 0 or more.
  long long serverBalance() {
    coin::testing::Device d;
    d.did = DesktopHost::kDeviceIdentifier;
    const std::string echo = protocol::requestSignature(d.did, "0");
    return coin::testing::postForm(server.port(), std::string(protocol::kQueryPointPath), d,
                                   {{"amount", "0"}, {"event", ""}, {"r-valid", echo}})
        .balance(echo)
        .value_or(-1);
  }
};

TEST_F(DesktopEarningsTest, EveryOfferOfTheWallIsPaidAsPromisedOnce) {
  TapjoyCtrl::sharedInstance()->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(), nullptr);
  // The wall's connection is delayed, so the wait has to cover both connecting and opening before
  // the view exists.
  game.advanceSeconds(2.5);
  ASSERT_NE(sdk->view(), nullptr);
  // A running sum rather than a check per offer: after each payment the server's balance must
  // equal it, so a missing or doubled payment fails at the offer that caused it.
  long long paid = 0;
  for (const DesktopTapjoy::Offer& offer : DesktopTapjoy::offers()) {
    ASSERT_TRUE(shows("+" + std::to_string(offer.quantity) + "coin")) << offer.item;
    if (offer.video) {
      // press() takes the first shown button with the caption, so the loop depends on the wall
      // listing offers in the order of offers() and on a finished offer giving up its button.
      ASSERT_TRUE(press("見る", sdk->view()));
      game.advanceSeconds(6);
      // The wall under the video has a button with the same caption, so the search is limited to
      // the video's view.
      ASSERT_TRUE(press("閉じる", sdk->videoView())) << "the video's own close, over the wall's";
    } else {
      ASSERT_TRUE(press("達成する", sdk->view()));
    }
    const std::string announced = std::to_string(offer.quantity) + "coin 獲得しました。";
    ASSERT_TRUE(waitFor([&] { return shows(announced); })) << offer.item << "\n" << server.log();
    paid += offer.quantity;
    EXPECT_EQ(serverBalance(), paid) << offer.item;
    // The announcement must be gone before the next round. If two offers pay the same amount, one
    // left open would satisfy the next wait before the server had answered.
    ASSERT_TRUE(press("OK"));
    game.advanceFrames(1);
  }
  EXPECT_EQ(paid, 60);
  ASSERT_TRUE(press("閉じる", sdk->view()));
  // Extra frames give a late second payment the chance to arrive before the balance is read again.
  game.advanceFrames(5);
  EXPECT_EQ(serverBalance(), paid) << "each paid once";
}

TEST_F(DesktopEarningsTest, AnOfferCompletedWhileTheServerIsUnreachableIsPaidOnceItIsBack) {
  // A loopback port nobody listens on: the request gets no answer at all.
  const int unreachable = closedPort();
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(unreachable));
  const DesktopTapjoy::Offer& offer = DesktopTapjoy::offers().front();
  TapjoyCtrl::sharedInstance()->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(), nullptr);
  game.advanceSeconds(2.5);
  ASSERT_TRUE(press("達成する", sdk->view()));
  // With no answer the game announces 0 coins, yet the offer must stay pending: the client cannot
  // tell whether the server has credited it.
  ASSERT_TRUE(waitFor([&] { return shows("0coin 獲得できませんでした。"); })) << texts();
  ASSERT_TRUE(press("OK"));
  EXPECT_FALSE(sdk->offerDone(offer.item));
  EXPECT_TRUE(shows("確認中")) << "neither done nor offered again";
  ASSERT_TRUE(press("閉じる", sdk->view()));
  game.advanceFrames(5);
  // This query uses the server's own port, so it reaches the server although the game cannot.
  EXPECT_EQ(serverBalance(), 0);

  // The next run, the server back: the wall asks for the reward as it opens.
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  DesktopTapjoy::Options options;
  options.logFile = game.saveFolder() / DesktopTapjoy::kLogFileName;
  // Replacing the wall stands in for restarting the game. The new one knows only what the log in
  // the save folder tells it, and the controller is purged so that it does not carry over state
  // from the first run.
  sdk.emplace(game.engine(), options);
  sdk->attach();
  TapjoyCtrl::purgeSharedInstance();
  ASSERT_TRUE(sdk->offerPending(offer.item));
  // The first opening collects the outstanding reward; the second shows that an offer already paid
  // is not credited again.
  for (int opening = 0; opening < 2; ++opening) {
    TapjoyCtrl::sharedInstance()->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(), nullptr);
    game.advanceSeconds(2.5);
    ASSERT_NE(sdk->view(), nullptr);
    if (opening == 0) {
      const std::string announced = std::to_string(offer.quantity) + "coin 獲得しました。";
      ASSERT_TRUE(waitFor([&] { return shows(announced); })) << server.log();
      ASSERT_TRUE(press("OK"));
    }
    EXPECT_TRUE(sdk->offerDone(offer.item));
    EXPECT_TRUE(shows("達成済み"));
    ASSERT_TRUE(press("閉じる", sdk->view()));
    game.advanceFrames(5);
    EXPECT_EQ(serverBalance(), offer.quantity) << "paid once, opening " << opening + 1;
  }
}

TEST_F(DesktopEarningsTest, AnOfferPaidWhoseAnswerWasLostIsConfirmedAndNotPaidAgain) {
  const DesktopTapjoy::Offer& offer = DesktopTapjoy::offers().front();
  // Paid on the server, the answer never read: the log holds it completed, not paid.
  coin::testing::Device d;
  d.did = DesktopHost::kDeviceIdentifier;
  const std::string amount = std::to_string(offer.quantity);
  // Sends the request for this offer by hand, with its amount, its item as the event and a
  // signature over that amount. The wall's later request for the same item must then leave the
  // balance as it is.
  coin::testing::postForm(server.port(), std::string(protocol::kQueryPointPath), d,
                          {{"amount", amount},
                           {"event", offer.item},
                           {"r-valid", protocol::requestSignature(d.did, amount)}});
  ASSERT_EQ(serverBalance(), offer.quantity);
  {
    // The inner block closes the file, so the line is on disk before the new wall reads the log.
    // Appending keeps what the log already holds. The fields are separated by tabs: time, kind of
    // entry, item.
    std::ofstream log(game.saveFolder() / DesktopTapjoy::kLogFileName, std::ios::app);
    log << "2027-01-01 00:00:00\toffer completed\t" << offer.item << "\n";
  }
  DesktopTapjoy::Options options;
  options.logFile = game.saveFolder() / DesktopTapjoy::kLogFileName;
  sdk.emplace(game.engine(), options);
  sdk->attach();
  TapjoyCtrl::purgeSharedInstance();
  TapjoyCtrl::sharedInstance()->ShowPlacement(DesktopTapjoy::kOfferWall, scene.get(), nullptr);
  game.advanceSeconds(2.5);
  const std::string announced = std::to_string(offer.quantity) + "coin 獲得しました。";
  // The player still sees the full amount announced, although the balance below shows that this
  // request added nothing.
  ASSERT_TRUE(waitFor([&] { return shows(announced); })) << server.log();
  ASSERT_TRUE(press("OK"));
  EXPECT_TRUE(sdk->offerDone(offer.item));
  EXPECT_EQ(serverBalance(), offer.quantity);
}

TEST_F(DesktopEarningsTest, APackOfTheDesktopStoreIsCreditedAsItsTitleSaysOnce) {
  const std::string pack = "com.quorvane.lumetide.economypack";
  AppBase::IapPayload product;
  AppBase::NativeBridge::sharedInstance()->GetProduct(pack.c_str(), &product);
  // The product's name is the promise made to the player; the 550 in the balance checks below is
  // the number in this title.
  ASSERT_EQ(product.Name, "550coin");
  VcManager::sharedInstance()->SelectPurchaseItem(pack.c_str());
  ASSERT_TRUE(waitFor([&] { return shows("購入の確認"); })) << server.log();
  ASSERT_TRUE(press("購入する"));
  ASSERT_TRUE(waitFor([&] { return shows("購入処理が完了しました。"); })) << server.log();
  EXPECT_EQ(serverBalance(), 550);
  // The game's own count must agree with the server's, so the credit is checked at both ends.
  EXPECT_EQ(VcManager::sharedInstance()->getCurrency(), 550);
  ASSERT_TRUE(press("OK"));
  game.advanceFrames(5);
  EXPECT_EQ(serverBalance(), 550) << "credited once";
}

}  // namespace
