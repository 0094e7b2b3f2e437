#pragma once

#include <sqlite3.h>

#include <stdexcept>

namespace engine::testing {

// Makes SQLite's opening of a database file fail with `code` (a full disk, an I/O error, a busy
// or forbidden file) until `heal`: a VFS over the system's, the default while this lives.
class FailingOpens {
 public:
  explicit FailingOpens(int code) {
    real_ = sqlite3_vfs_find("unix");
    if (real_ == nullptr) throw std::runtime_error("no unix VFS");
    shim_ = *real_;
    shim_.pNext = nullptr;
    shim_.zName = "lumetide-failing-opens";
    shim_.xOpen = &FailingOpens::open;
    failWith() = code;
    sqlite3_vfs_register(&shim_, 1);
  }
  ~FailingOpens() {
    sqlite3_vfs_unregister(&shim_);
    sqlite3_vfs_register(real_, 1);
    failWith() = SQLITE_OK;
  }
  FailingOpens(const FailingOpens&) = delete;
  FailingOpens& operator=(const FailingOpens&) = delete;

  void heal() { failWith() = SQLITE_OK; }

 private:
  static int& failWith() {
    static int code = SQLITE_OK;
    return code;
  }
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* outFlags) {
    if (failWith() != SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) != 0) return failWith();
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    return vfs->xOpen(vfs, name, file, flags, outFlags);
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs shim_{};
};

}  // namespace engine::testing
