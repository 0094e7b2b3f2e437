// The reads the earning rules make, alike on every engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "coin-server/MemoryStore.h"
#include "coin-server/PgStore.h"
#include "coin-server/SqliteStore.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

class StoreReads : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "memory") {
      store_ = std::make_shared<MemoryStore>();
    } else if (GetParam() == "sqlite") {
      char pattern[] = "/tmp/lumetide-reads-XXXXXX";
      folder_ = mkdtemp(pattern);
      store_ = std::make_shared<SqliteStore>(folder_ + "/coins.db");
    } else {
      bool skip = false;
      std::string why;
      const std::string url = freshPgDatabase(skip, why);
      if (skip) GTEST_SKIP() << why;
      ASSERT_FALSE(url.empty()) << why;
      store_ = std::make_shared<PgStore>(url, 1);
    }
  }
  void TearDown() override {
    store_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::shared_ptr<Store> store_;
  std::string folder_;
};

TEST_P(StoreReads, EntryTimesSinceAreTheDevicesOwnOfOneKindOldestFirst) {
  ASSERT_TRUE(store_->run([](StoreTx& tx) {
    int n = 0;
    auto add = [&](const char* device, const char* kind, std::int64_t at) {
      tx.addEntry({0, device, kind, "e", 10, "r" + std::to_string(++n), at});
    };
    add("a", "movie", 50);  // before the window
    add("a", "movie", 100);
    add("a", "movie-bonus", 200);
    add("b", "movie", 250);
    add("a", "movie", 300);
    add("a", "movie", 400);
    return true;
  }));
  struct Case {
    const char* device;
    const char* kind;
    std::int64_t since;
    std::vector<std::int64_t> times;
  };
  const std::vector<Case> cases = {
      {"a", "movie", 100, {100, 300, 400}},
      {"a", "movie", 401, {}},
      {"a", "movie-bonus", 0, {200}},
      {"b", "movie", 0, {250}},
      {"c", "movie", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> times;
    ASSERT_TRUE(store_->run([&](StoreTx& tx) {
      times = tx.entryTimesSince(c.device, c.kind, c.since);
      return true;
    }));
    EXPECT_EQ(times, c.times) << GetParam() << ": " << c.device << " " << c.kind << " since "
                              << c.since;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreReads, ::testing::Values("memory", "sqlite", "postgresql"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace coin::testing
