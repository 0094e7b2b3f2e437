/*
 * Checks that coins are credited once when two server processes, or two stores, work on one
 * PostgreSQL database at the same time. The first tests send bursts of HTTP requests, alternating
 * between two servers, and then compare the answers with the balances kept. The collision test
 * goes below HTTP and forces two transactions to meet on one row, under both isolation levels.
 * Each of these takes a fresh database first and is skipped or failed when it cannot get one.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "coin-server/PgStore.h"
#include "protocol/Protocol.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

// A live wall's item, paid at any quantity: what the requests below earn.
const std::string kLiveWall = "\"offer_wall_items\": [\"coin\"]";

// One path serves both uses below: a positive amount earns, and an amount of 0 reads the balance.
const std::string kQuery(protocol::kQueryPointPath);
const std::string kBasic = "com.quorvane.lumetide.basicpack";

// A macro because GTEST_SKIP and ASSERT_FALSE return from the function they stand in; inside a
// helper they would end only the helper, and the test would go on without a database.
#define LUMETIDE_PG_DATABASE(url, keyValueForm)       \
  do {                                                \
    bool skip_ = false;                               \
    std::string why_;                                 \
    url = freshPgDatabase(skip_, why_, keyValueForm); \
    if (skip_) GTEST_SKIP() << why_;                  \
    ASSERT_FALSE(url.empty()) << why_;                \
  } while (false)

// Two server processes behind one load balancer, on one database.
class TwoServersOneDatabase : public ::testing::Test {
 protected:
  // Both servers get the same url, which is what makes them share their state. A skip or fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    std::string url;
    LUMETIDE_PG_DATABASE(url, false);
    for (auto& s : servers_) {
      s = std::make_unique<CoinServerProcess>(
          CoinServerProcess::Options{"postgresql", kLiveWall, url});
      ASSERT_TRUE(s->start()) << s->log();
    }
  }
  // Even numbers go to the first server and odd ones to the second, so a loop of 64 sends 32
  // requests to each.
  int port(int i) const { return servers_[static_cast<std::size_t>(i % 2)]->port(); }

  std::unique_ptr<CoinServerProcess> servers_[2];
  Device device_;
};

// One purchase is begun on the first server, and its signed result is then sent 64 times to both.
// A repeated report is expected to be answered just like the first, so all 64 must say 101 with a
// balance of 100; a second credit would show as a higher balance.
TEST_F(TwoServersOneDatabase, SixtyFourCopiesOfOneReportSplitBetweenThemCreditOnce) {
  const Answer begun = postForm(
      port(0), std::string(protocol::kBeginIapPath), device_,
      {{"product-id", kBasic}, {"r-valid", protocol::requestSignature(device_.did, kBasic)}});
  ASSERT_EQ(begun.integers.count("result-code"), 1u) << begun.body;
  const std::string seq = begun.texts.at("seq-id");
  const std::string receipt =
      protocol::writeReceipt({kBasic, "DESKTOP.TWO", "2024-05-01 12:00:00", seq, device_.did});
  const std::string key =
      readFile(LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-private.pem");
  const std::string signature = *protocol::signReceipt(key, receipt);
  const std::map<std::string, std::string> form = {
      {"error-code", "zzz"},    {"type", "0"},          {"receive-dt", "2024-05-01 12:00:00"},
      {"seq-id", seq},          {"product-id", kBasic}, {"receipt", receipt},
      {"ts-id", "DESKTOP.TWO"}, {"r-valid", signature}};
  std::atomic<int> credited{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    threads.emplace_back([&, i] {
      const Answer a = postForm(port(i), std::string(protocol::kResultIapPath), device_, form);
      if (a.integers.count("result-code") && a.integers.at("result-code") == 101 &&
          a.balance(signature) == 100) {
        ++credited;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(credited.load(), 64);
  // Both servers are asked, so a balance that only one of them knew of would be noticed.
  for (int i = 0; i < 2; ++i) {
    const Answer a = postForm(port(i), kQuery, device_,
                              {{"amount", "0"},
                               {"event", ""},
                               {"r-valid", protocol::requestSignature(device_.did, "0")}});
    EXPECT_EQ(a.balance(protocol::requestSignature(device_.did, "0")), 100) << a.body;
  }
}

TEST_F(TwoServersOneDatabase, AReplayedEarningAndRacingMovieRewardsOfANewDeviceCreditOnce) {
  // The same request sent to both, and different movie rewards of one new device at once:
  // two pass, one through each of the game's gates, the others would be inside both.
  const std::string t = Device::tStr();
  const std::string rValid = protocol::requestSignature(device_.did, "100");
  const std::string replayed = protocol::formBody(std::map<std::string, std::string>{
      {"amount", "100"}, {"event", "coin"}, {"r-valid", rValid}});
  Device newcomer;
  newcomer.did = "newcomer";
  const std::string movieValid = protocol::requestSignature(newcomer.did, "10");
  const std::string movie = protocol::formBody(std::map<std::string, std::string>{
      {"amount", "10"}, {"event", "動画視聴完了"}, {"r-valid", movieValid}});
  std::vector<std::string> movieTimes;  // all different, whenever the threads get going
  for (int i = 0; i < 32; ++i) movieTimes.push_back(Device::tStr(-i));
  std::atomic<int> replayAnswered{0}, moviesCredited{0};
  std::vector<std::thread> threads;
  // Each round starts one replay and one movie reward on the same server, so each server gets 16
  // of either kind. The replays share one time and one body, while every movie reward has its own
  // time.
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&, i] {
      if (post(port(i), kQuery, device_.headers(t), replayed).balance(rValid) == 100) {
        ++replayAnswered;
      }
    });
    threads.emplace_back([&, i] {
      const Answer a =
          post(port(i), kQuery, newcomer.headers(movieTimes[static_cast<std::size_t>(i)]), movie);
      // A refused reward may carry no balance, which counts as nothing credited.
      if (a.balance(movieValid).value_or(0) > 0) ++moviesCredited;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(replayAnswered.load(), 32);
  EXPECT_EQ(moviesCredited.load(), 2) << "one through each of the game's two gates";
  // Reads the database directly, past both servers: 100 for the 32 replays together, and 2 rewards
  // of 10 for the newcomer.
  PgStore store(servers_[0]->dbUrl(), 1);
  EXPECT_EQ(store.balance(device_.did), 100);
  EXPECT_EQ(store.balance(newcomer.did), 20);
  EXPECT_EQ(store.ledger(newcomer.did).size(), 2u);
  EXPECT_TRUE(store.inconsistentDevices().empty());
}

// Waits until some backend of the database waits for a lock.
bool someoneWaitsForALock(const std::string& url) {
  PGconn* conn = PQconnectdb(url.c_str());
  bool waiting = false;
  // Up to 500 looks, 10 ms apart, give the other side about five seconds. Each query is a
  // transaction of its own, so it sees the current activity and not an earlier snapshot.
  for (int i = 0; i < 500 && !waiting && PQstatus(conn) == CONNECTION_OK; ++i) {
    PGresult* r = PQexec(conn,
                         "SELECT count(*) FROM pg_stat_activity"
                         " WHERE datname = current_database() AND wait_event_type = 'Lock'");
    waiting = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) > 0;
    PQclear(r);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  PQfinish(conn);
  return waiting;
}

// Two processes' stores on one device's row, the first holding it while the second waits.
// Under serializable isolation (an operator's choice) the second cannot be serialised after
// the first's update and is run again; under the default it waits and goes on.
class PgStoreCollision : public ::testing::TestWithParam<bool> {};

// The row starts at 5. The first store locks it, waits until the second is blocked on it, adds 11
// and commits; the second must then see 5 + 11 = 16 and add 7, which makes 23.
TEST_P(PgStoreCollision, TheSecondOfTwoCreditsOnOneRowSeesTheFirst) {
  const bool serializable = GetParam();
  std::string url;
  LUMETIDE_PG_DATABASE(url, true);
  // The option is appended as one more key=value pair, which is why the database address is asked
  // for in that form.
  const std::string storeUrl =
      url + (serializable ? " options='-c default_transaction_isolation=serializable'" : "");
  PgStore first(storeUrl, 1), second(storeUrl, 1);
  const std::string device = "row-holder";
  ASSERT_TRUE(first.run([&](StoreTx& tx) {
    tx.addEntry({0, device, "offerwall", "coin", 5, "r0", 1});
    return true;
  }));

  std::atomic<bool> secondStarted{false};
  std::thread other;
  // Plain variables are enough here, since they are read only after other.join().
  int secondRuns = 0;
  std::int64_t secondSaw = -1;
  const bool firstOk = first.run([&](StoreTx& tx) {
    const std::int64_t b = tx.lockBalance(device);
    // run() may call this function again after a conflict, and assigning to a thread that is still
    // joinable would end the process, so the second store is started only once.
    if (!secondStarted.exchange(true)) {
      other = std::thread([&] {
        EXPECT_TRUE(second.run([&](StoreTx& tx2) {
          ++secondRuns;
          secondSaw = tx2.lockBalance(device);
          tx2.addEntry({0, device, "offerwall", "coin", 7, "r2", 3});
          return true;
        }));
      });
      // Without this wait the first could commit before the second reached the row, and the two
      // would never collide.
      EXPECT_TRUE(someoneWaitsForALock(url));
    }
    tx.addEntry({0, device, "offerwall", "coin", 11, "r1", 2});
    return b == 5;
  });
  other.join();
  EXPECT_TRUE(firstOk);
  EXPECT_EQ(secondSaw, 16);  // the first one's credit, whichever way it waited
  // Under serializable isolation the blocked attempt fails once the first commits and is run
  // again: one retry, two runs. Under the default the lock is simply granted: no retry, one run.
  EXPECT_EQ(second.retries(), serializable ? 1u : 0u);
  EXPECT_EQ(secondRuns, serializable ? 2 : 1);
  EXPECT_EQ(first.balance(device), 23);
  EXPECT_EQ(first.ledger(device).size(), 3u);
  EXPECT_TRUE(first.inconsistentDevices().empty());
}

INSTANTIATE_TEST_SUITE_P(Isolation, PgStoreCollision, ::testing::Values(false, true),
                         [](const auto& test) {
                           return test.param ? "Serializable" : "ReadCommitted";
                         });

TEST(PgStore, TakesUriAndKeyValueAddressesAndRefusesUnreachableOnes) {
  EXPECT_TRUE(isPostgresAddress("postgresql:///coins?host=/run/x"));
  EXPECT_TRUE(isPostgresAddress("postgres://u@db.example/coins"));
  EXPECT_TRUE(isPostgresAddress("host=/tmp/x dbname=coins"));
  EXPECT_TRUE(isPostgresAddress("dbname = coins"));
  // An '=' alone does not make an address a PostgreSQL one.
  EXPECT_FALSE(isPostgresAddress("sqlite:/tmp/x=y.db"));
  EXPECT_FALSE(isPostgresAddress("memory:"));
  EXPECT_FALSE(isPostgresAddress("/tmp/coins.db"));
  // The constructor itself has to connect, so a bad address shows up here and not at the first
  // transaction.
  EXPECT_THROW(PgStore("host=/nonexistent-lumetide port=1 dbname=none connect_timeout=2"),
               StoreError);
}

}  // namespace
}  // namespace coin::testing
