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

// Runs every test once per engine, with the parameter choosing the store that SetUp() builds. Only
// SQLite needs a folder, so folder_ stays empty for the others and TearDown() removes nothing for
// them.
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
    // The store is let go before its folder is deleted, so that the database file is no longer in
    // use.
    store_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::shared_ptr<Store> store_;
  std::string folder_;
};

// The window includes its start: since 100 finds the entry at 100 but not the one at 50, and since
// 401 finds none. The rows of device "b" and of kind "movie-bonus" lie between the others in time,
// so a missing filter would show.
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

// The daily cap's sum: the device's own rows of the kinds asked for, since the time, a kind
// whose text needs quoting on its way to the database included.
TEST_P(StoreReads, SumSinceAddsTheDevicesRowsOfEveryKindAsked) {
  // Quotes, backslashes, commas and braces all have a meaning in a PostgreSQL array literal.
  const std::string quoted = "offer:\"q\\,{}";
  ASSERT_TRUE(store_->run([&](StoreTx& tx) {
    int n = 0;
    // Each amount fills a decimal place of its own, so a wrong sum tells which row slipped in or
    // was left out. Since 100 the three kinds give 2 + 30 + 400 = 432; since 0 the row at 50 makes
    // it 433.
    auto add = [&](const char* device, const std::string& kind, std::int64_t amount,
                   std::int64_t at) {
      tx.addEntry({0, device, kind, "e", amount, "r" + std::to_string(++n), at});
    };
    add("a", "offerwall", 1, 50);  // before the window
    add("a", "offerwall", 2, 100);
    add("a", "offer:インストール", 30, 150);
    add("a", quoted, 400, 160);
    add("a", "movie", 5000, 200);  // a kind not asked for
    add("b", "offerwall", 60000, 200);
    return true;
  }));
  struct Case {
    const char* device;
    std::vector<std::string> kinds;
    std::int64_t since;
    std::int64_t sum;
  };
  const std::vector<Case> cases = {
      {"a", {"offerwall", "offer:インストール", quoted}, 100, 432},
      {"a", {"offerwall", "offer:インストール", quoted}, 0, 433},
      {"a", {"offerwall"}, 101, 0},
      {"a", {"offer:インストール", "offer:none"}, 0, 30},
      {"b", {"offerwall", "offer:インストール"}, 0, 60000},
      {"c", {"offerwall"}, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a sum that was never written cannot pass for 0.
    std::int64_t sum = -1;
    ASSERT_TRUE(store_->run([&](StoreTx& tx) {
      sum = tx.sumSince(c.device, c.kinds, c.since);
      return true;
    }));
    EXPECT_EQ(sum, c.sum) << GetParam() << ": " << c.device << " " << c.kinds.size()
                          << " kinds since " << c.since;
  }
}

// The parameter doubles as the test's name suffix, where GoogleTest allows only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, StoreReads, ::testing::Values("memory", "sqlite", "postgresql"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace coin::testing
