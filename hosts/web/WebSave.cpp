#include "hosts/web/WebSave.h"

#include <emscripten/emscripten.h>
#include <errno.h>
#include <sys/file.h>
#include <unistd.h>

// clang-format off
EM_JS(int, lumetide_tab_holds_save, (), {
  return Module.lumetideHoldsSave ? 1 : 0;
});
EM_JS(void, lumetide_sync_save, (), {
  if (Module.lumetideSyncSave) Module.lumetideSyncSave();
});
// clang-format on

// The linker sends the C library's calls here (-Wl,--wrap=...), the SQLite in the page included.
extern "C" {
int __real_flock(int fd, int operation);
int __real_fsync(int fd);
int __real_fdatasync(int fd);

// The page's file system has no locks between tabs: the tab's Web Lock stands for them.
int __wrap_flock(int fd, int operation) {
  if ((operation & LOCK_EX) != 0 && lumetide_tab_holds_save() == 0) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return __real_flock(fd, operation);
}

int __wrap_fsync(int fd) {
  const int result = __real_fsync(fd);
  if (result == 0) lumetide_sync_save();
  return result;
}

int __wrap_fdatasync(int fd) {
  const int result = __real_fdatasync(fd);
  if (result == 0) lumetide_sync_save();
  return result;
}
}

namespace web {

std::filesystem::path saveFolder() {
  return "/save";
}

void flushSaveToDisk() {
  lumetide_sync_save();
}

}  // namespace web
