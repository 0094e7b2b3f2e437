#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/base/Log.h"
#include "engine/storage/SettingsSalvage.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/SettingsStoreDetail.h"

// Opening the store's file: the folder's lock, telling our store from a foreign or damaged file,
// reading it, and moving a bad one aside.

namespace engine {

using settings_detail::concat;
using settings_detail::describe;
using settings_detail::kTag;
using settings_detail::meansNotADatabase;
using settings_detail::pathText;
using settings_detail::withSuffix;

namespace {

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

// Pages the WAL may hold before a commit copies them into the file (see openConnection).
constexpr int kCheckpointPages = 128;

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

  int users(std::uint64_t token) {
    std::lock_guard guard(mutex_);
    auto it = held_.find(token);
    return it == held_.end() ? 0 : it->second.users;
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
  if (fileRead_) {
    // Opened again during the run (after a failed flush, or the file lost): what this game
    // holds is newer than anything the file says, and what the file lacks is written again.
    for (const auto& [key, value] : values_) {
      const auto it = fileValues.find(key);
      if (it == fileValues.end() || it->second != value) pending_.insert(key);
    }
  } else if (outcome == OpenOutcome::Ready || outcome == OpenOutcome::Damaged) {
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
  walStamp_ = {};  // a new connection, a new journal
  walLost_ = false;
  recordFileStamps();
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

bool SettingsStore::sharesFolder() const {
  return folderLocked_ && FolderLocks::shared().users(folderLock_) > 1;
}

void SettingsStore::unlockFolder() {
  if (folderLocked_) FolderLocks::shared().release(folderLock_);
  folderLocked_ = false;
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
  salvageSettingsRows(filePath_, kApplicationId, [&](std::string key, SalvagedValue value) {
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

  // Identify the file before changing anything in it. One read transaction for all four
  // questions: SQLite then takes its lock and looks for a journal left beside the file once,
  // where each query alone would do both again.
  if ((rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) {
    return failWith(rc);
  }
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
  if ((rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK) {
    return failWith(sqlite3_extended_errcode(db_));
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
    // FULL: each commit waits for its WAL frames to reach the disk, so a flush is durable when
    // it returns (NORMAL would wait only at checkpoints).
    if ((rc = sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr)) !=
        SQLITE_OK) {
      return failWith(rc);
    }
    // Early checkpoints keep the WAL small enough to be written over from its start again and
    // again: a commit then writes into blocks the file already has, and its fdatasync flushes
    // only those. A WAL growing to SQLite's default 1000 pages is extended by nearly every
    // commit, and each extension makes the fdatasync commit the file system's journal too.
    // Our own hook does what SQLite's automatic checkpoint would, and tells the store that
    // the file changed under its own hand, so only then is its identity looked at again.
    sqlite3_wal_hook(
        db_,
        [](void* store, sqlite3* db, const char* name, int frames) {
          if (frames >= kCheckpointPages) {
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            static_cast<SettingsStore*>(store)->checkpointed_ = true;
          }
          return SQLITE_OK;
        },
        this);
    if (fresh && (rc = sqlite3_exec(db_, kCreateSchema, nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return failWith(sqlite3_extended_errcode(db_));
    }
  }
  if (!fresh) {
    // The check and the reading in one read transaction, as the identification above.
    if ((rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return failWith(rc);
    }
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
    if ((rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return failWith(sqlite3_extended_errcode(db_));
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

// Renames the file at the store's path and its journal files out of the way, whichever of them
// exist; never deletes them. False, with `error` set, when one cannot be moved.
bool SettingsStore::renameAside(std::filesystem::path& aside, std::string& error) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    aside = withSuffix(filePath_, concat(".broken-", std::to_string(n)));
    if (!std::filesystem::exists(aside, ec) &&
        !std::filesystem::exists(withSuffix(aside, "-wal"), ec)) {
      break;
    }
  }
  // The journal goes first: a stale WAL left beside a fresh file would be replayed into it.
  for (std::string_view suffix : {"-wal", "-shm", ""}) {
    const auto from = withSuffix(filePath_, suffix);
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, withSuffix(aside, suffix), ec);
    if (ec) {
      error = concat("cannot move ", pathText(from), " aside: ", ec.message());
      return false;
    }
  }
  return true;
}

// Moves a file that is not a store out of the way, for a fresh store to start in its place.
bool SettingsStore::moveAside(std::string_view reason) {
  std::filesystem::path aside;
  if (std::string error; !renameAside(aside, error)) {
    log(LogLevel::Error, kTag,
        concat(pathText(filePath_), " is not a valid settings store (", reason, ") and ", error,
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

}  // namespace engine
