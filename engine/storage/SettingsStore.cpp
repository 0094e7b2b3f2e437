/*
 * Serves typed settings from memory and writes the changed ones to SQLite in batches. Setters
 * funnel into set, which updates values_ and notes the key in pending_; getters look the key up in
 * values_ and convert what they find, without touching the database. A flush opens the connection
 * if needed, checks whether the file has changed, and has commitPending upsert the current value
 * of each pending key in one transaction. Keys leave pending_ only after a successful commit. A
 * failed commit closes the connection, so the next flush starts by opening it again.
 */
#include "engine/storage/SettingsStore.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/SettingsStoreDetail.h"

namespace engine {

using settings_detail::concat;
using settings_detail::describe;
using settings_detail::kTag;
using settings_detail::meansNotADatabase;
using settings_detail::pathText;

namespace {

// A NaN would be stored by SQLite as NULL and come back absent; text keeps it (it parses back).
constexpr std::string_view kNanText = "nan";

// Succeeds only if the number uses up the entire text. For "12abc" from_chars stops at 'a', so ptr
// differs from end and the parse fails; "1.5" read as an integer fails the same way, and an
// out-of-range number fails through ec.
template <typename T>
bool parseWhole(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

std::filesystem::path SettingsStore::defaultSaveFolder(const char* variable,
                                                       std::string_view folderName) {
  // The variable names the complete save folder, so folderName is not appended here as it is
  // below.
  if (const char* dir = std::getenv(variable); dir != nullptr && *dir != '\0') return dir;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / folderName;
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else {
    // getpwuid_r puts the strings of the entry into this buffer, so pw_dir must be copied into
    // home before the buffer goes out of scope.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".local" / "share" / folderName;
}

SettingsStore::SettingsStore(std::filesystem::path saveFolder) : folder_(std::move(saveFolder)) {
  if (folder_.empty()) {
    log(LogLevel::Error, kTag, "no save folder; settings live in memory only");
    return;
  }
  // The result of open is not needed here: on failure db_ stays null and a later flush calls open
  // again.
  filePath_ = folder_ / kFileName;
  open();
}

SettingsStore::~SettingsStore() {
  if (!pending_.empty()) {
    log(LogLevel::Warning, kTag,
        concat(std::to_string(pending_.size()), " setting writes were never flushed to ",
               pathText(filePath_)));
  }
  // The connection closes before the folder lock is released, so another game cannot take the
  // folder while this one still has the file open.
  close();
  unlockFolder();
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
  // Text counts as a bool only if it is a whole integer: "0" is false, "2" is true, and "true"
  // gives the default.
  std::int64_t parsed = 0;
  return parseWhole(std::get<std::string>(*v), parsed) ? parsed != 0 : defaultValue;
}

// Every stored type passes through a double and is then clamped and truncated toward zero:
// 5000000000 gives 2147483647 and -2.9 gives -2. Rounding of integers above 2^53 does no harm,
// because they lie far outside the int range and are clamped anyway.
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
  // Clamping would let a NaN through, and converting it to int is undefined.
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
    // Converting an out-of-range double to an integer is undefined, so both ends saturate first.
    // Exactly -2^63 passes the second test and converts without loss.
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
  const Value* v = find(key);
  if (v == nullptr) return defaultValue;
  // Text that does not parse leaves the default in d. A NaN fails both limit comparisons below and
  // stays NaN through the final cast.
  double d = static_cast<double>(defaultValue);
  if (const auto* i = std::get_if<std::int64_t>(v)) {
    d = static_cast<double>(*i);
  } else if (const auto* e = std::get_if<double>(v)) {
    d = *e;
  } else if (double parsed = 0; parseWhole(std::get<std::string>(*v), parsed)) {
    d = parsed;
  }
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
  // Only the key is queued. Setting it three times before a flush counts as three writes in stats_
  // but stores one row, holding the last value.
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
// Widening a float to double is exact, so getFloat returns the same number.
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
  // With nothing pending this succeeds even if the store is not open.
  if (pending_.empty()) return true;
  // Taken before open, which may add more keys to pending_.
  const std::string count = std::to_string(pending_.size());
  if (db_ == nullptr && !open()) {
    if (refusal_ == Refusal::None) {
      log(LogLevel::Error, kTag,
          concat("flush failed: the store is not open; ", count,
                 " writes stay in memory and the next flush tries again"));
    } else if (!refusalLogged_) {
      // The reason was logged when it arose; one line says that saving stops here.
      refusalLogged_ = true;
      log(LogLevel::Error, kTag,
          concat("flush failed: ", count, " writes stay in memory; nothing is written to ",
                 pathText(filePath_),
                 refusal_ == Refusal::ReadOnly ? " while it refuses writes" : " in this run"));
    }
    return false;
  }
  // This comes before the commit, which could otherwise go to a file that is no longer at the
  // path. If writeAnew fails, the pending keys are kept.
  if (std::string what = fileChange(); !what.empty() && !writeAnew(what)) return false;
  std::string reason;
  const auto started = std::chrono::steady_clock::now();
  int code = SQLITE_OK;
  bool committed = commitPending(reason, code);
  // Only a corrupt or non-database file is replaced, and the commit is retried just once. Other
  // errors, such as a full disk, leave the file where it is.
  if (!committed && db_ != nullptr && meansNotADatabase(code) &&
      writeAnew(concat("could not be written (", reason, ")"))) {
    committed = commitPending(reason, code);
  }
  if (committed) {
    // The WAL hook sets checkpointed_ when a commit copies pages into the file. The stamps are
    // then taken again so that the store's own write is not mistaken for an outside change.
    if (checkpointed_) recordFileStamps();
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

bool SettingsStore::commitPending(std::string& reason, int& code) {
  // IMMEDIATE takes the write lock up front, so a competing writer shows up here and not halfway
  // through the keys.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    code = sqlite3_extended_errcode(db_);
    reason = describe(db_, code);
    return false;
  }
  for (const std::string& key : pending_) {
    // Each pending key must exist in values_, or at throws; set therefore stores the value before
    // it queues the key.
    const Value& value = values_.at(key);
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    // SQLITE_STATIC makes SQLite read the bytes in place without a copy, so pending_ and values_
    // must not change while the statement runs.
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
      // The error text is taken before the reset and rollback, since later calls on the connection
      // can replace it.
      code = rc;
      reason = describe(db_, rc);
      sqlite3_reset(upsert_);
      rollback();
      return false;
    }
  }
  sqlite3_reset(upsert_);
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    code = sqlite3_extended_errcode(db_);
    reason = describe(db_, code);
    // A COMMIT that fails, for example because the database is busy, can leave the transaction
    // open.
    rollback();
    return false;
  }
  return true;
}

// Some failures (a full disk, I/O errors) already ended the transaction; others leave it open.
void SettingsStore::rollback() {
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The statement is finalized first, since close_v2 keeps a connection alive while it still has
// statements. Both calls accept null, so closing twice does nothing more, and a null db_ is what
// makes flush reopen. Values and pending keys are untouched.
void SettingsStore::close() {
  sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace engine
