#include "engine/storage/SettingsStore.h"

#include <chrono>

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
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

// The process's locks on save folders, one per folder however many stores it opens there:
// the lock keeps other running games out, not this game's own readers.
class FolderLocks {
 public:
  enum class Result { Locked, HeldElsewhere, Unlockable };

  static FolderLocks& shared() {
    static FolderLocks* locks = new FolderLocks;  // outlives every store, even static ones
    return *locks;
  }

  // On Locked, `token` names the lock for `release`.
  Result acquire(const std::filesystem::path& folder, std::uint64_t& token, int& error) {
    std::lock_guard guard(mutex_);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      error = errno;
      if (fd >= 0) ::close(fd);
      return Result::Unlockable;
    }
    token = static_cast<std::uint64_t>(info.st_dev) << 40 ^ static_cast<std::uint64_t>(info.st_ino);
    if (auto it = held_.find(token); it != held_.end()) {
      ::close(fd);
      ++it->second.users;
      return Result::Locked;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unlockable;
    }
    held_.emplace(token, Held{fd, 1});
    return Result::Locked;
  }

  void release(std::uint64_t token) {
    std::lock_guard guard(mutex_);
    auto it = held_.find(token);
    if (it == held_.end() || --it->second.users > 0) return;
    ::close(it->second.fd);
    held_.erase(it);
  }

 private:
  struct Held {
    int fd;
    int users;
  };
  std::mutex mutex_;
  std::map<std::uint64_t, Held> held_;
};
// ---- reading a damaged file page by page ----------------------------------------------
//
// SQLite's own recovery is not in the system library, so the surviving pages are read here
// with the file format's rules: every page of an index B-tree (our WITHOUT ROWID table is the
// only one) holds whole rows, so rows survive even when the pages above them are lost.

using SalvagedValue = std::variant<std::int64_t, double, std::string>;

// Larger files are not ours to rescue in memory; settings files are a few hundred kilobytes.
constexpr std::size_t kSalvageByteLimit = 64u << 20;

std::string readPrefix(const std::filesystem::path& p, std::size_t limit) {
  std::ifstream in(p, std::ios::binary);
  std::string out;
  if (!in) return out;
  out.resize(limit);
  in.read(out.data(), static_cast<std::streamsize>(limit));
  out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return out;
}

std::uint32_t be16(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}
std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// SQLite's variable-length integer; false when it runs past `end`.
bool readVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& out) {
  out = 0;
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    const unsigned char byte = *p++;
    if (i == 8) {
      out = out << 8 | byte;
      return true;
    }
    out = out << 7 | (byte & 0x7f);
    if ((byte & 0x80) == 0) return true;
  }
  return true;
}

// The pages as SQLite would see them: the file, with the committed frames of its WAL on top.
class PageImage {
 public:
  bool load(const std::filesystem::path& file, std::int32_t applicationId) {
    main_ = readPrefix(file, kSalvageByteLimit);
    if (main_.size() < 100 || main_.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) {
      return false;
    }
    const auto* header = bytes(main_);
    pageSize_ = be16(header + 16);
    if (pageSize_ == 1) pageSize_ = 65536;
    if (pageSize_ < 512 || pageSize_ > 65536 || (pageSize_ & (pageSize_ - 1)) != 0) return false;
    usable_ = pageSize_ - header[20];
    if (usable_ < 480) return false;
    if (static_cast<std::int32_t>(be32(header + 68)) != applicationId) return false;
    if (be32(header + 56) > 1) return false;  // rows are read as UTF-8 text
    loadWal(withWal(file));
    return true;
  }

  std::uint32_t usable() const { return usable_; }
  std::uint32_t pageCount() const {
    std::uint32_t n = static_cast<std::uint32_t>(main_.size() / pageSize_);
    if (!wal_.empty()) n = std::max(n, wal_.rbegin()->first);
    return n;
  }
  const unsigned char* page(std::uint32_t n) const {
    if (n == 0) return nullptr;
    if (auto it = wal_.find(n); it != wal_.end()) return bytes(it->second);
    const std::size_t at = static_cast<std::size_t>(n - 1) * pageSize_;
    return at + pageSize_ <= main_.size() ? bytes(main_) + at : nullptr;
  }

 private:
  static const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  }
  static std::filesystem::path withWal(std::filesystem::path p) {
    p += "-wal";
    return p;
  }

  void loadWal(const std::filesystem::path& walFile) {
    const std::string wal = readPrefix(walFile, kSalvageByteLimit);
    if (wal.size() < 32) return;
    const auto* h = bytes(wal);
    const std::uint32_t magic = be32(h);
    if ((magic & 0xfffffffe) != 0x377f0682 || be32(h + 8) != pageSize_) return;
    const std::size_t frame = 24 + static_cast<std::size_t>(pageSize_);
    std::map<std::uint32_t, std::string> uncommitted;
    for (std::size_t at = 32; at + frame <= wal.size(); at += frame) {
      const auto* f = h + at;
      // A frame of an earlier generation of the journal ends the current one.
      if (std::memcmp(f + 8, h + 16, 8) != 0 || be32(f) == 0) break;
      if (be32(f) > kSalvageByteLimit / pageSize_) continue;  // beyond any page we would read
      uncommitted[be32(f)] = wal.substr(at + 24, pageSize_);
      if (be32(f + 4) != 0) {  // a commit frame
        for (auto& [n, content] : uncommitted) wal_[n] = std::move(content);
        uncommitted.clear();
      }
    }
  }

  std::string main_;
  std::map<std::uint32_t, std::string> wal_;
  std::uint32_t pageSize_ = 0;
  std::uint32_t usable_ = 0;
};

// One row of our table from a record's bytes; false unless it is exactly (text key, value).
bool decodeRow(const std::string& record, std::string& key, std::optional<SalvagedValue>& value) {
  const auto* begin = reinterpret_cast<const unsigned char*>(record.data());
  const auto* end = begin + record.size();
  const unsigned char* p = begin;
  std::uint64_t headerSize = 0;
  if (!readVarint(p, end, headerSize) || headerSize > record.size()) return false;
  const unsigned char* headerEnd = begin + headerSize;
  std::uint64_t types[2] = {};
  for (auto& type : types) {
    if (p >= headerEnd || !readVarint(p, headerEnd, type)) return false;
  }
  if (p != headerEnd) return false;
  auto sizeOf = [](std::uint64_t type) -> std::uint64_t {
    static constexpr std::uint64_t kIntSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10) return kIntSizes[type];
    return type >= 12 ? (type - 12) / 2 : std::numeric_limits<std::uint64_t>::max();
  };
  const std::uint64_t keySize = sizeOf(types[0]);
  const std::uint64_t valueSize = sizeOf(types[1]);
  if (types[0] < 13 || types[0] % 2 == 0 || keySize > record.size() || valueSize > record.size() ||
      headerSize + keySize + valueSize != record.size()) {
    return false;
  }
  const unsigned char* body = headerEnd;
  key.assign(reinterpret_cast<const char*>(body), keySize);
  body += keySize;
  const std::uint64_t type = types[1];
  if (type == 0) {
    value.reset();
  } else if (type <= 6) {
    std::uint64_t bits = (body[0] & 0x80) != 0 ? ~std::uint64_t{0} : 0;  // sign extension
    for (std::uint64_t i = 0; i < valueSize; ++i) bits = bits << 8 | body[i];
    value = static_cast<std::int64_t>(bits);
  } else if (type == 7) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | body[i];
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    value = d;
  } else if (type == 8 || type == 9) {
    value = static_cast<std::int64_t>(type - 8);
  } else if (type >= 12) {
    value = std::string(reinterpret_cast<const char*>(body), valueSize);
  } else {
    return false;
  }
  return true;
}

// Every row on the image's index pages, in page order; a key seen twice keeps its first value.
template <typename Sink>
void readIndexPages(const PageImage& image, Sink&& sink) {
  const std::uint32_t usable = image.usable();
  const std::uint32_t maxLocal = (usable - 12) * 64 / 255 - 23;
  const std::uint32_t minLocal = (usable - 12) * 32 / 255 - 23;
  const std::uint32_t pages = image.pageCount();
  for (std::uint32_t n = 1; n <= pages; ++n) {
    const unsigned char* page = image.page(n);
    if (page == nullptr) continue;
    const std::uint32_t at = n == 1 ? 100 : 0;
    const unsigned char flag = page[at];
    if (flag != 0x02 && flag != 0x0a) continue;  // not a page of an index B-tree
    const bool interior = flag == 0x02;
    const std::uint32_t cells = be16(page + at + 3);
    const std::uint32_t pointers = at + (interior ? 12 : 8);
    if (pointers + 2 * cells > usable) continue;
    for (std::uint32_t c = 0; c < cells; ++c) {
      const std::uint32_t offset = be16(page + pointers + 2 * c);
      const std::uint32_t start = offset + (interior ? 4 : 0);  // past the child's number
      if (offset < pointers + 2 * cells || start >= usable) continue;
      const unsigned char* p = page + start;
      const unsigned char* end = page + usable;
      std::uint64_t size = 0;
      if (p >= end || !readVarint(p, end, size) || size > kSalvageByteLimit) continue;
      std::uint64_t local = size;
      if (size > maxLocal) {
        const std::uint64_t k = minLocal + (size - minLocal) % (usable - 4);
        local = k <= maxLocal ? k : minLocal;
      }
      if (local > static_cast<std::uint64_t>(end - p) ||
          (local < size && local + 4 > static_cast<std::uint64_t>(end - p))) {
        continue;
      }
      std::string record(reinterpret_cast<const char*>(p), local);
      // The rest of a long row lives on a chain of overflow pages.
      std::uint32_t next = local < size ? be32(p + local) : 0;
      for (std::uint32_t hops = 0; record.size() < size && hops <= pages; ++hops) {
        const unsigned char* overflow = image.page(next);
        if (overflow == nullptr) break;
        const std::size_t take = std::min<std::size_t>(size - record.size(), usable - 4);
        record.append(reinterpret_cast<const char*>(overflow + 4), take);
        next = be32(overflow);
      }
      if (record.size() != size) continue;
      std::string key;
      std::optional<SalvagedValue> value;
      if (decodeRow(record, key, value) && value) sink(std::move(key), std::move(*value));
    }
  }
}

}  // namespace

std::filesystem::path SettingsStore::defaultSaveFolder(const char* variable,
                                                       std::string_view folderName) {
  if (const char* dir = std::getenv(variable); dir != nullptr && *dir != '\0') return dir;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / folderName;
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
  return std::filesystem::path(home) / ".local" / "share" / folderName;
}

SettingsStore::SettingsStore(std::filesystem::path saveFolder) : folder_(std::move(saveFolder)) {
  if (folder_.empty()) {
    log(LogLevel::Error, kTag, "no save folder; settings live in memory only");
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
  if (folderLocked_) FolderLocks::shared().release(folderLock_);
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
  const Value* v = find(key);
  if (v == nullptr) return defaultValue;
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

namespace {
// The longest path SQLite opens: its pager adds room for "-journal" to the VFS's limit.
std::size_t longestStorePath() {
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const int limit = vfs != nullptr ? vfs->mxPathname : 512;
  return static_cast<std::size_t>(std::max(limit - 8, 0));
}
}  // namespace

bool SettingsStore::open() {
  switch (refusal_) {
    case Refusal::HeldElsewhere:
    case Refusal::KeptOffSavedGame:
    case Refusal::PathTooLong:
      return false;  // nothing changes that during the run
    case Refusal::None:
    case Refusal::ReadOnly:
      break;
  }
  std::error_code ec;
  const std::string fullPath = std::filesystem::absolute(filePath_, ec).string();
  if (fullPath.size() > longestStorePath()) {
    refusal_ = Refusal::PathTooLong;
    log(LogLevel::Error, kTag,
        concat("cannot open the settings store: its path ", pathText(fullPath), " is ",
               std::to_string(fullPath.size()), " bytes long and SQLite opens at most ",
               std::to_string(longestStorePath()),
               "; choose a shorter save folder; settings live in memory only"));
    return false;
  }
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    log(LogLevel::Error, kTag,
        concat("cannot create the save folder ", pathText(folder_), ": ", ec.message(),
               "; settings live in memory until a flush succeeds"));
    return false;
  }
  if (!lockFolder()) return false;
  if (std::string why; folderRefusesWrites(why)) {
    openReadOnly(why);
    return false;
  }
  if (refusal_ == Refusal::ReadOnly) {
    refusal_ = Refusal::None;
    refusalLogged_ = false;
    log(LogLevel::Info, kTag, concat(pathText(folder_), " accepts writes again"));
  }

  std::string reason;
  Values fileValues;
  OpenOutcome outcome = openConnection(false, fileValues, reason);
  if (outcome == OpenOutcome::Damaged) salvage(fileValues);
  if (outcome == OpenOutcome::Ready || outcome == OpenOutcome::Damaged) {
    if (adopt(std::move(fileValues)) == OpenOutcome::KeptOff) {
      close();
      return false;
    }
  }
  if (outcome == OpenOutcome::NotAStore || outcome == OpenOutcome::Damaged) {
    if (!moveAside(reason)) return false;
    fileValues.clear();
    outcome = openConnection(false, fileValues, reason);
  }
  if (outcome != OpenOutcome::Ready) {
    close();
    log(LogLevel::Error, kTag,
        concat("cannot open ", pathText(filePath_), ": ", reason,
               "; settings live in memory until a flush succeeds"));
    return false;
  }
  fileRead_ = true;
  return true;
}

// A lock on the folder itself (nothing is created for it), held while the store lives.
bool SettingsStore::lockFolder() {
  if (folderLocked_) return true;
  int error = 0;
  switch (FolderLocks::shared().acquire(folder_, folderLock_, error)) {
    case FolderLocks::Result::Locked:
      folderLocked_ = true;
      return true;
    case FolderLocks::Result::HeldElsewhere:
      refusal_ = Refusal::HeldElsewhere;
      log(LogLevel::Error, kTag,
          concat("the game is already running with the save folder ", pathText(folder_),
                 "; this one neither reads nor writes it"));
      return false;
    case FolderLocks::Result::Unlockable:
      break;
  }
  // A folder that cannot be opened or locked (a file system without locks) still serves.
  log(LogLevel::Warning, kTag,
      concat("cannot lock the save folder ", pathText(folder_), ": ", std::strerror(error)));
  return true;
}

// Whether the folder, the file or its journal refuses writes (permissions, a read-only disk).
bool SettingsStore::folderRefusesWrites(std::string& reason) const {
  auto refuses = [&](const std::filesystem::path& p, bool mustExist) {
    if (::access(p.c_str(), W_OK) == 0) return false;
    const int error = errno;
    if (error == ENOENT && !mustExist) return false;
    if (error != EACCES && error != EROFS && error != EPERM) return false;
    reason = concat(pathText(p), ": ", std::strerror(error));
    return true;
  };
  return refuses(folder_, true) || refuses(filePath_, false) ||
         refuses(withSuffix(filePath_, "-wal"), false) ||
         refuses(withSuffix(filePath_, "-shm"), false);
}

// Reads what the file holds without writing anything beside it; flushes then write nothing.
void SettingsStore::openReadOnly(const std::string& why) {
  const bool firstTime = refusal_ != Refusal::ReadOnly;
  refusal_ = Refusal::ReadOnly;
  if (fileRead_) return;
  std::error_code ec;
  const bool exists = std::filesystem::exists(filePath_, ec);
  std::string reason = "no saved game there";
  std::size_t read = 0;
  if (exists) {
    Values fileValues;
    const OpenOutcome outcome = openConnection(true, fileValues, reason);
    if (outcome == OpenOutcome::Damaged) salvage(fileValues);
    close();
    if (outcome == OpenOutcome::Ready || outcome == OpenOutcome::Damaged) {
      read = fileValues.size();
      reason = "kept this run's writes off the saved game there";
      if (adopt(std::move(fileValues)) != OpenOutcome::KeptOff) {
        fileRead_ = true;
        reason = concat("read ", std::to_string(read), " saved values",
                        outcome == OpenOutcome::Damaged ? " from its damaged file" : "");
      }
    } else {
      reason = concat("cannot read it either: ", reason);
    }
  }
  if (firstTime) {
    log(LogLevel::Error, kTag,
        concat("the save folder refuses writes (", why, "); ", reason,
               "; nothing is saved until it accepts writes"));
  }
}

// The file's values join those in memory. Values written before the file was ever read were
// made without the saved game: if it holds one, they must never reach it.
SettingsStore::OpenOutcome SettingsStore::adopt(Values fileValues) {
  if (!fileRead_ && !pending_.empty() && !fileValues.empty()) {
    refusal_ = Refusal::KeptOffSavedGame;
    log(LogLevel::Error, kTag,
        concat(pathText(filePath_), " holds a saved game that could not be read when the game ",
               "started; this run keeps its ", std::to_string(pending_.size()),
               " writes in memory so they never overwrite it (start the game again to play on)"));
    return OpenOutcome::KeptOff;
  }
  for (auto& entry : fileValues) {
    if (pending_.count(entry.first) == 0) {
      values_.insert_or_assign(entry.first, std::move(entry.second));
    }
  }
  return OpenOutcome::Ready;
}

// What a damaged file still holds: `out` has the rows SQLite read before it gave up; the
// surviving pages add every row it could not reach.
void SettingsStore::salvage(Values& out) {
  PageImage image;
  if (!image.load(filePath_, kApplicationId)) return;
  readIndexPages(image, [&](std::string key, SalvagedValue value) {
    out.emplace(std::move(key), std::move(value));
  });
}

namespace {
// "file:" addresses keep SQLite's own meaning for '?', '#' and '%' out of the path.
std::string readOnlyAddress(const std::filesystem::path& file, std::string_view options) {
  std::string out = "file:";
  for (const char c : file.string()) {
    if (c == '?' || c == '#' || c == '%') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
      out += kHex[static_cast<unsigned char>(c) & 0xf];
    } else {
      out += c;
    }
  }
  out += options;
  return out;
}
}  // namespace

SettingsStore::OpenOutcome SettingsStore::openConnection(bool readOnly, Values& fileValues,
                                                         std::string& reason) {
  int rc = SQLITE_OK;
  if (readOnly) {
    rc = sqlite3_open_v2(readOnlyAddress(filePath_, "?mode=ro").c_str(), &db_,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // With no journal beside it and no right to create one, a WAL file opens only as immutable.
    std::int64_t probe = 0;
    if (rc == SQLITE_OK && queryInt(db_, "PRAGMA user_version", probe) != SQLITE_OK) {
      close();
      rc = sqlite3_open_v2(readOnlyAddress(filePath_, "?immutable=1").c_str(), &db_,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
  } else {
    rc = sqlite3_open_v2(filePath_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                         nullptr);
  }
  auto fail = [&](int code, OpenOutcome outcome) {
    reason = describe(db_, code);
    close();
    return outcome;
  };
  auto failWith = [&](int code) {
    return fail(code, meansNotADatabase(code) ? OpenOutcome::Damaged : OpenOutcome::Failed);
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
  if (!fresh && appId != kApplicationId) {
    close();
    reason = "it is some other SQLite database";
    return OpenOutcome::NotAStore;
  }
  if (!fresh && tables != 1) {
    close();
    reason = "its settings table is missing";
    return OpenOutcome::Damaged;  // its pages may still hold our rows
  }
  if (version > kSchemaVersion) {
    close();
    reason = concat("it was written by a newer version of the game (schema ",
                    std::to_string(version), ")");
    return OpenOutcome::Failed;
  }
  if (readOnly && fresh) return OpenOutcome::Ready;

  if (!readOnly) {
    std::string mode;
    if ((rc = queryText(db_, "PRAGMA journal_mode = WAL", mode)) != SQLITE_OK) {
      return failWith(rc);
    }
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
  }
  if (!fresh) {
    std::string check;
    rc = queryText(db_, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK || check != "ok") {
      // Keep what can still be read, so the fresh store starts from it.
      std::string ignored;
      readRows(fileValues, ignored);
      reason = concat("the file is damaged (", rc != SQLITE_OK ? describe(db_, rc) : check, ")");
      close();
      return OpenOutcome::Damaged;
    }
    if (!readRows(fileValues, reason)) {
      close();
      return OpenOutcome::Damaged;
    }
  }
  if (!readOnly && (rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_,
                                            nullptr)) != SQLITE_OK) {
    return failWith(rc);
  }
  return OpenOutcome::Ready;
}

// Reads every row it can into `out`.
bool SettingsStore::readRows(Values& out, std::string& reason) {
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
    out.insert_or_assign(std::move(key), std::move(value));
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
  movedAside_ = MovedAside{aside, values_.size()};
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
