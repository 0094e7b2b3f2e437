#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "coin-server/CoinService.h"
#include "coin-server/SqliteStore.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

constexpr std::int64_t kNow = 1714564800;  // 2024-05-01 12:00:00 UTC
constexpr std::int64_t kDay = 86400;

class Db {
 public:
  explicit Db(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~Db() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  std::int64_t integer(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    const std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
  }
  std::string plan(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &s, nullptr);
    std::string out;
    while (sqlite3_step(s) == SQLITE_ROW) {
      out += reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
      out += "\n";
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A database a year and a half into the game: a million ledger rows, and as many replay keys,
// sequences and device zones that have expired. The capped earnings' check reads the index
// alone, and the timer's pass forgets what expired and keeps the rest.
TEST(CoinServerHistory, AMillionRowsCostTheRulesNothingAndExpiredRowsGo) {
  char pattern[] = "/tmp/lumetide-history-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string path = folder + "/coins.db";
  { SqliteStore schema(path); }
  {
    Db db(path);
    db.exec("BEGIN");
    // 10,000 devices with 100 days of offer-wall earnings each, one a day.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999)"
        " INSERT INTO ledger (device, kind, event, amount, request_id, created_at)"
        " SELECT 'device-' || (i % 10000), 'offerwall', 'coin', 1, 'r' || i,"
        " " +
        std::to_string(kNow) + " - (i / 10000) * 86400 - 60 FROM n");
    db.exec(
        "INSERT INTO balances (device, balance) SELECT device, SUM(amount) FROM ledger GROUP BY "
        "device");
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999)"
        " INSERT INTO requests (key, created_at) SELECT 'k' || i, " +
        std::to_string(kNow) + " - 3 * 86400 + (i % 2) * 2 * 86400 FROM n");
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)"
        " INSERT INTO sequences (seq_id, device, product_id, created_at) SELECT 's' || i, 'd', "
        "'p', " +
        std::to_string(kNow) + " - (i % 2) * 200 * 86400 FROM n");
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
        " INSERT INTO device_clocks (device, utc_offset, seen_at) SELECT 'device-' || i, 0, " +
        std::to_string(kNow) + " - (i % 2) * 60 * 86400 FROM n");
    db.exec("COMMIT");
    db.exec("ANALYZE");
    const std::string sum = SqliteStore::sumSinceSql(4);
    for (const char* sql : {sum.c_str(), SqliteStore::kEntryTimesSql}) {
      const std::string plan = db.plan(sql);
      EXPECT_NE(plan.find("USING COVERING INDEX"), std::string::npos) << sql << "\n" << plan;
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << plan;
    }
  }

  std::string error;
  auto config =
      loadConfig(LUMETIDE_SOURCE_DIR "/coin-server/config/lumetide-coin-server.json", error);
  ASSERT_TRUE(config) << error;
  auto store = std::make_shared<SqliteStore>(path);
  std::int64_t today = -1;
  ASSERT_TRUE(store->run([&](StoreTx& tx) {
    today = tx.sumSince("device-42", {"offerwall", "offer:a", "offer:b"}, kNow - kDay);
    return true;
  }));
  EXPECT_EQ(today, 1);
  std::vector<std::int64_t> times;
  ASSERT_TRUE(store->run([&](StoreTx& tx) {
    times = tx.entryTimesSince("device-42", "offerwall", kNow - 3 * kDay);
    return true;
  }));
  EXPECT_EQ(times, (std::vector<std::int64_t>{kNow - 2 * kDay - 60, kNow - kDay - 60, kNow - 60}));
  CoinService service(std::move(*config), *ClockCheck::make("device", 300), store);
  service.maintain(kNow);
  store.reset();

  Db db(path);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM requests"), 15000);  // the day-old half stays
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sequences"), 10000);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM device_clocks"), 5000);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM ledger"), 1000000);  // the ledger is forever
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace coin::testing
