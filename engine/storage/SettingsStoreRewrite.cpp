// Noticing that the save file was removed or replaced while the game runs, and writing it again.
//
// SQLite notices neither: its connection goes on writing to the removed file (lost at the next
// start) or lays its journal's pages over whatever now sits at the path. So each flush compares
// the file at the path with the one the connection last wrote.

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/base/Log.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/SettingsStoreDetail.h"

namespace engine {

using settings_detail::concat;
using settings_detail::kTag;
using settings_detail::pathText;
using settings_detail::withSuffix;

namespace {

// False with errno set when the file cannot be looked at.
template <typename Stamp>
bool stampOf(const std::filesystem::path& file, Stamp& out) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  out.device = static_cast<std::uint64_t>(info.st_dev);
  out.inode = static_cast<std::uint64_t>(info.st_ino);
  out.size = static_cast<std::int64_t>(info.st_size);
  out.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  out.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return true;
}

// Whether the first bytes SQLite reads through its own handle are a store of ours. Read through
// SQLite's handle because closing a descriptor of our own would drop its locks on the file.
bool headerIsOurs(sqlite3* db, std::int32_t applicationId) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return true;  // nothing to tell by
  }
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size == 0) {
    return true;  // every page still in the journal
  }
  unsigned char header[100] = {};
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) return false;
  const auto id = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(header[68]) << 24 | static_cast<std::uint32_t>(header[69]) << 16 |
      static_cast<std::uint32_t>(header[70]) << 8 | header[71]);
  // Our mark reaches the file with the first checkpoint; until then the header has none.
  return std::memcmp(header, "SQLite format 3", 16) == 0 && (id == applicationId || id == 0);
}

}  // namespace

void SettingsStore::recordFileStamps() {
  checkpointed_ = false;
  if (!stampOf(filePath_, fileStamp_)) fileStamp_ = {};
  // The WAL is looked at only here (at open and after checkpoints): a stat of the file just
  // written costs a flush as much as a third of its fdatasync on ext4. Its frames reach the
  // file at every checkpoint, so a WAL removed alone loses at most what came since the last.
  FileStamp wal;
  const bool walThere = stampOf(withSuffix(filePath_, "-wal"), wal);
  if (walStamp_.inode != 0 &&
      (!walThere || wal.device != walStamp_.device || wal.inode != walStamp_.inode)) {
    walLost_ = true;
  }
  walStamp_ = walThere ? wal : FileStamp{};
  sharedAtLastCheck_ = sharesFolder();
}

// How the file at the path stopped being the one the connection writes, or empty.
std::string SettingsStore::fileChange() {
  FileStamp now;
  if (!stampOf(filePath_, now)) return errno == ENOENT ? "was removed" : "";
  if (now.device != fileStamp_.device || now.inode != fileStamp_.inode) return "was replaced";
  // Another store of this game in the folder checkpoints into the file too: its times then
  // tell nothing (also once more after it closed), and only the header can.
  const bool shared = sharesFolder() || sharedAtLastCheck_;
  if (shared ? !headerIsOurs(db_, kApplicationId) : now != fileStamp_) return "was overwritten";
  if (walLost_) {
    walLost_ = false;
    return "lost its journal";
  }
  if (shared) recordFileStamps();
  return {};
}

// Puts every value held into a new file at the path, keeping whatever is there now aside.
bool SettingsStore::writeAnew(std::string_view what) {
  // Closing must not lay the old journal's pages over the file that replaced ours.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  close();
  std::error_code ec;
  std::string kept;
  if (std::filesystem::exists(filePath_, ec) ||
      std::filesystem::exists(withSuffix(filePath_, "-wal"), ec)) {
    std::filesystem::path aside;
    std::string error;
    if (!renameAside(aside, error)) {
      log(LogLevel::Error, kTag,
          concat(pathText(filePath_), " ", what, " while the game ran and ", error,
                 "; settings live in memory until a flush succeeds"));
      return false;
    }
    kept = concat("; moved what is there to ", pathText(aside));
  }
  for (const auto& entry : values_) pending_.insert(entry.first);
  log(LogLevel::Error, kTag,
      concat(pathText(filePath_), " ", what, " while the game ran", kept, "; writing the ",
             std::to_string(values_.size()), " values this game holds into a new file"));
  return open();
}

}  // namespace engine
