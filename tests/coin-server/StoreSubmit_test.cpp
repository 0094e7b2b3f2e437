// Transactions handed to a store without waiting: each is answered once, after it is kept,
// and every one of them before the store is gone, on every engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coin-server/MemoryStore.h"
#include "coin-server/PgStore.h"
#include "coin-server/SqliteStore.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

class StoreSubmit : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      char pattern[] = "/tmp/lumetide-submit-XXXXXX";
      folder_ = mkdtemp(pattern);
      url_ = folder_ + "/coins.db";
    } else if (GetParam() == "postgresql") {
      bool skip = false;
      std::string why;
      url_ = freshPgDatabase(skip, why);
      if (skip) GTEST_SKIP() << why;
      ASSERT_FALSE(url_.empty()) << why;
    }
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::shared_ptr<Store> open() const {
    if (GetParam() == "memory") return std::make_shared<MemoryStore>();
    if (GetParam() == "sqlite") return std::make_shared<SqliteStore>(url_);
    return std::make_shared<PgStore>(url_, 4);
  }
  std::string folder_;
  std::string url_;
};

// Several threads hand over credits and refusals and never wait; the store is let go at
// once. Every job has had its answer by then, once, and what the answers say was kept is
// what a store opened afresh holds.
TEST_P(StoreSubmit, EveryJobIsAnsweredOnceAndWhatWasKeptStays) {
  constexpr int kThreads = 4;
  constexpr int kEach = 150;
  std::vector<std::atomic<int>> answers(kThreads * kEach);
  std::atomic<int> kept{0};
  std::shared_ptr<Store> store = open();
  MemoryStore* memory = dynamic_cast<MemoryStore*>(store.get());
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const int n = t * kEach + i;
          const std::string device = "device-" + std::to_string(n % 7);
          // Every third one decides against itself: run, answered, and rolled back.
          const bool keep = n % 3 != 0;
          store->submit(
              [device, n, keep](StoreTx& tx) {
                tx.addEntry({0, device, "offerwall", "coin", 1, "k" + std::to_string(n), n});
                return keep;
              },
              [&answers, &kept, n, keep](bool stored) {
                answers[static_cast<std::size_t>(n)].fetch_add(1);
                if (stored && keep) kept.fetch_add(1);
              });
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  std::int64_t total = 0;
  if (memory) {
    // Nothing to open afresh: read it before it goes.
    for (int d = 0; d < 7; ++d) total += store->balance("device-" + std::to_string(d));
  }
  store.reset();
  for (std::size_t n = 0; n < answers.size(); ++n) {
    ASSERT_EQ(answers[n].load(), 1) << GetParam() << ": job " << n;
  }
  EXPECT_EQ(kept.load(), kThreads * kEach * 2 / 3) << GetParam();
  if (!memory) {
    store = open();
    for (int d = 0; d < 7; ++d) total += store->balance("device-" + std::to_string(d));
    EXPECT_EQ(store->inconsistentDevices(), std::vector<std::string>{}) << GetParam();
  }
  EXPECT_EQ(total, kept.load()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreSubmit, ::testing::Values("memory", "sqlite", "postgresql"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace coin::testing
