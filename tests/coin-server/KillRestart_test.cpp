#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "coin-server/SqliteStore.h"
#include "protocol/Protocol.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

// SIGKILL at random moments under load: after every restart each balance is its ledger's sum,
// and every credit that was answered is there.
TEST(CoinServerKill, NothingAnsweredIsLostAndTheLedgerAlwaysAddsUp) {
  // Few workers: a hundred starts of the server stay quick.
  CoinServerProcess server(
      {"sqlite", "\"http\": {\"threads\": 16}, \"offer_wall_items\": [\"coin\"]", {}});
  constexpr int kRounds = 100;
  constexpr std::size_t kClients = 4;
  std::mt19937 dice(20240501);
  struct Tally {
    long long answered = 0, sent = 0;
  };
  std::map<std::string, Tally> tallies;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(server.start()) << server.log();
    std::atomic<bool> stop{false};
    std::atomic<int> answeredNow{0};
    std::vector<Tally> perClient(kClients);
    std::vector<std::thread> clients;
    for (std::size_t c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        Device d;
        d.did = "kill-" + std::to_string(round) + "-" + std::to_string(c);
        long second = 0;
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(2, 0);
        while (!stop.load() && second < 250) {
          const std::map<std::string, std::string> form = {
              {"amount", "1"},
              {"event", "coin"},
              {"r-valid", protocol::requestSignature(d.did, "1")}};
          ++perClient[c].sent;
          const auto res = client.Post(std::string(protocol::kQueryPointPath).c_str(),
                                       d.headers(Device::tStr(++second)), protocol::formBody(form),
                                       "multipart/form-data; boundary=xcc2009");
          if (!res) break;
          if (res->status == 200 && res->body.find("\"value\"") != std::string::npos) {
            ++perClient[c].answered;
            ++answeredNow;
          }
        }
      });
    }
    // The random moment is one under load: a server slow to take its first request (its
    // workers still starting) is not killed before it has served any.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (answeredNow.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + dice() % 60));
    server.kill();
    stop = true;
    for (auto& t : clients) t.join();
    for (std::size_t c = 0; c < kClients; ++c) {
      tallies["kill-" + std::to_string(round) + "-" + std::to_string(c)] = perClient[c];
    }
  }
  SqliteStore store(server.dbUrl().substr(7));
  EXPECT_TRUE(store.inconsistentDevices().empty());
  long long answered = 0;
  for (const auto& [device, tally] : tallies) {
    const long long balance = store.balance(device);
    EXPECT_GE(balance, tally.answered) << device;
    EXPECT_LE(balance, tally.sent) << device;
    answered += tally.answered;
  }
  EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace coin::testing
