#include "engine/storage/SettingsStore.h"

#include <chrono>

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "settings";

// Joins texts by appending. (GCC 12 at -O3 reports false -Wrestrict overlaps inside
// operator+ on temporary strings.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Keys are primary keys in a WITHOUT ROWID table: one B-tree, no rowid indirection.
constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "PRAGMA application_id = 1280136260;"  // kApplicationId; a pragma takes no parameters
    "PRAGMA user_version = 1;"
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
    "COMMIT;";
static_assert(SettingsStore::kApplicationId == 1280136260);
static_assert(SettingsStore::kSchemaVersion == 1);

constexpr const char* kUpsert =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

// A NaN would be stored by SQLite as NULL and come back absent; text keeps it (it parses back).
constexpr std::string_view kNanText = "nan";

// Owns one prepared statement.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  int rc() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

std::string describe(sqlite3* db, int rc) {
  std::string text = sqlite3_errstr(rc);
  if (db != nullptr) {
    const char* detail = sqlite3_errmsg(db);
    if (detail != nullptr && text != detail) text.append(" (").append(detail).append(")");
  }
  return text;
}

// Codes that mean "this file is not a sound SQLite database", as opposed to I/O trouble.
bool meansNotADatabase(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs a one-row query and hands back its first column as an integer.
int queryInt(sqlite3* db, const char* sql, std::int64_t& out) {
  Statement st(db, sql);
  if (!st.ok()) return st.rc();
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) {
    out = sqlite3_column_int64(st.get(), 0);
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int queryText(sqlite3* db, const char* sql, std::string& out) {
  Statement st(db, sql);
  if (!st.ok()) return st.rc();
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    out = text != nullptr ? text : "";
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

template <typename T>
bool parseWhole(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

std::string pathText(const std::filesystem::path& p) {
  return concat("'", p.string(), "'");
}

std::filesystem::path withSuffix(const std::filesystem::path& p, std::string_view suffix) {
  std::filesystem::path out = p;
  out += std::string(suffix);
  return out;
}

}  // namespace

std::filesystem::path SettingsStore::defaultSaveFolder() {
  if (const char* dir = std::getenv(kSaveDirVariable); dir != nullptr && *dir != '\0') return dir;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / "lumetide";
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".local" / "share" / "lumetide";
}

SettingsStore::SettingsStore() : SettingsStore(defaultSaveFolder()) {}

SettingsStore::SettingsStore(std::filesystem::path saveFolder) : folder_(std::move(saveFolder)) {
  if (folder_.empty()) {
    log(LogLevel::Error, kTag,
        "no save folder (set LUMETIDE_SAVE_DIR or HOME); settings live in memory only");
    return;
  }
  filePath_ = folder_ / kFileName;
  open();
}

SettingsStore::~SettingsStore() {
  if (!pending_.empty()) {
    log(LogLevel::Warning, kTag,
        concat(std::to_string(pending_.size()), " setting writes were never flushed to ",
               pathText(filePath_)));
  }
  close();
}

// ---- reading and writing ----------------------------------------------------------------

const SettingsStore::Value* SettingsStore::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool SettingsStore::contains(std::string_view key) const {
  return find(key) != nullptr;
}

bool SettingsStore::getBool(std::string_view key, bool defaultValue) const {
  const Value* v = find(key);
  if (v == nullptr) return defaultValue;
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i != 0;
  if (const auto* d = std::get_if<double>(v)) return *d != 0.0;
  std::int64_t parsed = 0;
  return parseWhole(std::get<std::string>(*v), parsed) ? parsed != 0 : defaultValue;
}

int SettingsStore::getInt(std::string_view key, int defaultValue) const {
  const Value* v = find(key);
  if (v == nullptr) return defaultValue;
  double number = 0;
  if (const auto* i = std::get_if<std::int64_t>(v)) {
    number = static_cast<double>(*i);
  } else if (const auto* d = std::get_if<double>(v)) {
    number = *d;
  } else {
    std::int64_t parsed = 0;
    if (!parseWhole(std::get<std::string>(*v), parsed)) return defaultValue;
    number = static_cast<double>(parsed);
  }
  if (std::isnan(number)) return defaultValue;
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::trunc(std::clamp(number, lo, hi)));
}

std::int64_t SettingsStore::getInt64(std::string_view key, std::int64_t defaultValue) const {
  const Value* v = find(key);
  if (v == nullptr) return defaultValue;
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
  if (const auto* d = std::get_if<double>(v)) {
    if (std::isnan(*d)) return defaultValue;
    // 2^63 itself is out of range; the lowest value is exact.
    constexpr double limit = 9223372036854775808.0;
    if (*d >= limit) return std::numeric_limits<std::int64_t>::max();
    if (*d < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*d);
  }
  std::int64_t parsed = 0;
  return parseWhole(std::get<std::string>(*v), parsed) ? parsed : defaultValue;
}

double SettingsStore::getDouble(std::string_view key, double defaultValue) const {
  const Value* v = find(key);
  if (v == nullptr) return defaultValue;
  if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(v)) return *d;
  double parsed = 0;
  return parseWhole(std::get<std::string>(*v), parsed) ? parsed : defaultValue;
}

float SettingsStore::getFloat(std::string_view key, float defaultValue) const {
  if (find(key) == nullptr) return defaultValue;
  const double d = getDouble(key, static_cast<double>(defaultValue));
  // Converting a double beyond float's range is undefined; saturate like the hardware would.
  constexpr double limit = std::numeric_limits<float>::max();
  if (d > limit) return std::numeric_limits<float>::infinity();
  if (d < -limit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::string SettingsStore::getString(std::string_view key, std::string_view defaultValue) const {
  const Value* v = find(key);
  if (const auto* s = v != nullptr ? std::get_if<std::string>(v) : nullptr) return *s;
  return std::string(defaultValue);
}

void SettingsStore::set(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
  if (pending_.find(key) == pending_.end()) pending_.emplace(key);
  ++stats_.writes;
}

void SettingsStore::setBool(std::string_view key, bool value) {
  set(key, std::int64_t{value ? 1 : 0});
}
void SettingsStore::setInt(std::string_view key, int value) {
  set(key, std::int64_t{value});
}
void SettingsStore::setInt64(std::string_view key, std::int64_t value) {
  set(key, value);
}
void SettingsStore::setFloat(std::string_view key, float value) {
  set(key, static_cast<double>(value));
}
void SettingsStore::setDouble(std::string_view key, double value) {
  set(key, value);
}
void SettingsStore::setString(std::string_view key, std::string_view value) {
  set(key, std::string(value));
}

// ---- flushing ---------------------------------------------------------------------------

bool SettingsStore::flush() {
  if (pending_.empty()) return true;
  const std::string count = std::to_string(pending_.size());
  if (db_ == nullptr && !open()) {
    log(LogLevel::Error, kTag,
        concat("flush failed: the store is not open; ", count,
               " writes stay in memory and the next flush tries again"));
    return false;
  }
  std::string reason;
  const auto started = std::chrono::steady_clock::now();
  if (commitPending(reason)) {
    pending_.clear();
    ++stats_.commits;
    stats_.commitNanoseconds +=
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());
    return true;
  }
  log(LogLevel::Error, kTag,
      concat("flush of ", count, " writes to ", pathText(filePath_), " failed: ", reason,
             "; they stay in memory and the next flush tries again"));
  // A fresh connection at the next flush recovers from whatever state the failure left.
  close();
  return false;
}

bool SettingsStore::commitPending(std::string& reason) {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    reason = describe(db_, sqlite3_extended_errcode(db_));
    return false;
  }
  for (const std::string& key : pending_) {
    const Value& value = values_.at(key);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
      sqlite3_bind_int64(upsert_, 2, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      if (std::isnan(*d)) {
        sqlite3_bind_text64(upsert_, 2, kNanText.data(), kNanText.size(), SQLITE_STATIC,
                            SQLITE_UTF8);
      } else {
        sqlite3_bind_double(upsert_, 2, *d);
      }
    } else {
      const std::string& s = std::get<std::string>(value);
      sqlite3_bind_text64(upsert_, 2, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    const int rc = sqlite3_step(upsert_);
    if (rc != SQLITE_DONE) {
      reason = describe(db_, rc);
      sqlite3_reset(upsert_);
      rollback();
      return false;
    }
  }
  sqlite3_reset(upsert_);
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    reason = describe(db_, sqlite3_extended_errcode(db_));
    rollback();
    return false;
  }
  return true;
}

// ---- opening ----------------------------------------------------------------------------

bool SettingsStore::open() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    log(LogLevel::Error, kTag,
        concat("cannot create the save folder ", pathText(folder_), ": ", ec.message(),
               "; settings live in memory until a flush succeeds"));
    return false;
  }
  std::string reason;
  OpenOutcome outcome = openConnection(reason);
  if (outcome == OpenOutcome::NotAStore) {
    if (!moveAside(reason)) return false;
    outcome = openConnection(reason);
  }
  if (outcome != OpenOutcome::Ready) {
    log(LogLevel::Error, kTag,
        concat("cannot open ", pathText(filePath_), ": ", reason,
               "; settings live in memory until a flush succeeds"));
    return false;
  }
  return true;
}

SettingsStore::OpenOutcome SettingsStore::openConnection(std::string& reason) {
  int rc =
      sqlite3_open_v2(filePath_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&](int code, OpenOutcome outcome) {
    reason = describe(db_, code);
    close();
    return outcome;
  };
  auto failWith = [&](int code) {
    return fail(code, meansNotADatabase(code) ? OpenOutcome::NotAStore : OpenOutcome::Failed);
  };
  if (rc != SQLITE_OK) return failWith(rc);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 2000);
  // The file may be anyone's: no schema code of its own runs here.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

  // Identify the file before changing anything in it.
  std::int64_t appId = 0, version = 0, objects = 0, tables = 0;
  if ((rc = queryInt(db_, "PRAGMA application_id", appId)) != SQLITE_OK) return failWith(rc);
  if ((rc = queryInt(db_, "PRAGMA user_version", version)) != SQLITE_OK) return failWith(rc);
  if ((rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", objects)) != SQLITE_OK) {
    return failWith(rc);
  }
  if ((rc = queryInt(db_,
                     "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = "
                     "'settings'",
                     tables)) != SQLITE_OK) {
    return failWith(rc);
  }
  const bool fresh = appId == 0 && objects == 0;
  if (!fresh && (appId != kApplicationId || tables != 1)) {
    close();
    reason = appId != kApplicationId ? "it is some other SQLite database"
                                     : "its settings table is missing";
    return OpenOutcome::NotAStore;
  }
  if (version > kSchemaVersion) {
    close();
    reason = concat("it was written by a newer version of the game (schema ",
                    std::to_string(version), ")");
    return OpenOutcome::Failed;
  }

  std::string mode;
  if ((rc = queryText(db_, "PRAGMA journal_mode = WAL", mode)) != SQLITE_OK) return failWith(rc);
  if (mode != "wal") {
    log(LogLevel::Warning, kTag,
        concat("the file system refused the WAL journal (", mode, "); commits stay durable"));
  }
  if ((rc = sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr)) !=
      SQLITE_OK) {
    return failWith(rc);
  }
  if (fresh && (rc = sqlite3_exec(db_, kCreateSchema, nullptr, nullptr, nullptr)) != SQLITE_OK) {
    return failWith(sqlite3_extended_errcode(db_));
  }
  if (!fresh) {
    std::string check;
    if ((rc = queryText(db_, "PRAGMA quick_check", check)) != SQLITE_OK) return failWith(rc);
    if (check != "ok") {
      // Keep what can still be read, so the fresh store starts from it.
      loadValues(reason);
      close();
      reason = concat("the file is damaged (", check, ")");
      return OpenOutcome::NotAStore;
    }
    if (!loadValues(reason)) {
      close();
      return OpenOutcome::NotAStore;
    }
  }
  if ((rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr)) !=
      SQLITE_OK) {
    return failWith(rc);
  }
  return OpenOutcome::Ready;
}

// Reads every row; values written since the last flush win over what the file holds.
bool SettingsStore::loadValues(std::string& reason) {
  Statement st(db_, "SELECT key, value FROM settings");
  if (!st.ok()) {
    reason = describe(db_, st.rc());
    return false;
  }
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    if (keyText == nullptr) continue;
    std::string key(keyText, static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 0)));
    if (pending_.count(key) != 0) continue;
    Value value;
    switch (sqlite3_column_type(st.get(), 1)) {
      case SQLITE_INTEGER:
        value = static_cast<std::int64_t>(sqlite3_column_int64(st.get(), 1));
        break;
      case SQLITE_FLOAT:
        value = sqlite3_column_double(st.get(), 1);
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st.get(), 1));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 1));
        value = bytes != nullptr ? std::string(bytes, size) : std::string();
        break;
      }
      default:
        continue;  // NULL: nothing stored
    }
    values_.insert_or_assign(std::move(key), std::move(value));
  }
  if (rc != SQLITE_DONE) {
    reason = concat("the file is damaged (", describe(db_, rc), ")");
    return false;
  }
  return true;
}

// Renames a file that is not a store (with its journal files) out of the way; never deletes it.
bool SettingsStore::moveAside(std::string_view reason) {
  std::filesystem::path aside;
  std::error_code ec;
  for (int n = 1;; ++n) {
    aside = withSuffix(filePath_, concat(".broken-", std::to_string(n)));
    if (!std::filesystem::exists(aside, ec) &&
        !std::filesystem::exists(withSuffix(aside, "-wal"), ec)) {
      break;
    }
  }
  // The journal goes first: a stale WAL left beside a fresh file would be replayed into it.
  for (std::string_view suffix : {"-wal", "-shm"}) {
    const auto from = withSuffix(filePath_, suffix);
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, withSuffix(aside, suffix), ec);
    if (ec) {
      log(LogLevel::Error, kTag,
          concat("cannot move ", pathText(from), " aside: ", ec.message(),
                 "; settings live in memory until a flush succeeds"));
      return false;
    }
  }
  std::filesystem::rename(filePath_, aside, ec);
  if (ec) {
    log(LogLevel::Error, kTag,
        concat(pathText(filePath_), " is not a valid settings store (", reason,
               ") and cannot be moved aside: ", ec.message(),
               "; settings live in memory until a flush succeeds"));
    return false;
  }
  // Every value still known (salvaged from the old file, or read earlier) goes into the new one.
  for (const auto& entry : values_) pending_.insert(entry.first);
  log(LogLevel::Error, kTag,
      concat(pathText(filePath_), " is not a valid settings store (", reason, "); moved it to ",
             pathText(aside), " and started a fresh store",
             values_.empty() ? std::string()
                             : concat(" with the ", std::to_string(values_.size()),
                                      " values that could still be read")));
  return true;
}

// Some failures (a full disk, I/O errors) already ended the transaction; others leave it open.
void SettingsStore::rollback() {
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SettingsStore::close() {
  sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace engine
