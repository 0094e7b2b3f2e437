// The launch hook's server steps on the real game: the parameters (asked again after every
// failure's alert), then the products, then "GAMESTART".
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "protocol/Protocol.h"
#include "server/TimeEncrypter.h"
#include "server/VcManager.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/engine/net/LoopbackHttpServer.h"
#include "tests/game/support/GameFixture.h"
#include "tests/server/ServerTestSupport.h"

namespace {

// Launches the whole game against a scripted host and a real coin server process. The constructor
// prepares the host's texts before launch(), and each test then points the base URL at the server
// or at a refusing port before it launches.
struct LaunchHookTest : ::testing::Test {
  testing_support::GameFixture game;
  coin::testing::CoinServerProcess server;

  LaunchHookTest() {
    // One reading of the clock feeds the wall clock and all three texts, so the base date, its
    // encrypted form and the device time agree with each other.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    game.h().setWallClock(now);
    const std::string base = TimeEncrypter::encBaseDateAt(now);
    host().setText("getEncBaseDate", base);
    host().setText("getEncryptDate", protocol::encryptDate(base));
    host().setText("getCurrentDate", TimeEncrypter::currentDateAt(now));
    host().setAnswer("queryProducts", AppBase::ScriptedHost::Answer::later(0));
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the manager goes while the
    // server process still exists. The base URL is static and would otherwise carry over into the
    // next test.
    VcManager::purgeSharedInstance();
    VcManager::SetServerBaseUrl(std::string(protocol::kDefaultBaseUrl));
  }

  AppBase::ScriptedHost& host() { return game.h().host(); }
  std::size_t started() { return game.h().posted().count(Notifications::kGameStart); }
  bool runUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // Pumping delivers the host's deferred answers and the frame lets the game act on them. The
      // short sleep leaves real time for the server to respond.
      host().pump();
      game.h().advanceFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void useServer() {
    ASSERT_TRUE(server.start()) << server.log();
    VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  }
};

TEST_F(LaunchHookTest, TheGameStartsOnceTheParametersAndTheProductsAreIn) {
  useServer();
  game.launch();
  // launch() returns before any answer can have been handled, so the start must not have been
  // posted yet.
  EXPECT_EQ(started(), 0u);
  ASSERT_TRUE(runUntil([&] { return started() == 1; }));
  EXPECT_EQ(VcManager::sharedInstance()->GetServerParamInt("BonusPrice"), 100);
  EXPECT_EQ(host().count("queryProducts"), 1u) << "answered with an error, and still the start";
  EXPECT_EQ(host().count("showNotifyAlert"), 0u);
}

TEST_F(LaunchHookTest, WithoutTheServerTheAlertComesBackAfterEveryDismissalUntilItAnswers) {
  engine::testing::RefusingPort down;
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(down.port()));
  game.launch();
  for (std::size_t alerts = 1; alerts <= 3; ++alerts) {
    ASSERT_TRUE(runUntil([&] { return host().count("showNotifyAlert") == alerts; }));
    EXPECT_EQ(host().lastCall("showNotifyAlert")->text(1), server_test::kCannotConnect);
    EXPECT_EQ(started(), 0u);
    EXPECT_EQ(host().count("queryProducts"), 0u);
    // The third alert stays open, because its dismissal has to wait until the server is up.
    if (alerts < 3) host().answer("showNotifyAlert", 1);
  }
  useServer();
  // The dismissal triggers the next request, so the new base URL has to be set first. The count
  // then stays at 3.
  host().answer("showNotifyAlert", 1);
  ASSERT_TRUE(runUntil([&] { return started() == 1; }));
  EXPECT_EQ(host().count("showNotifyAlert"), 3u);
}

}  // namespace
