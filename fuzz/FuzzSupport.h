#pragma once

// Shared by the fuzz targets: a quiet log and a scratch folder of the process's own.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"

namespace fuzz {

// Every rejected input is logged by the code under test; writing those lines would cost more
// than the parsing.
inline void silenceLog() {
  static const bool silenced = [] {
    engine::setLogSink([](engine::LogLevel, std::string_view, std::string_view) {});
    return true;
  }();
  (void)silenced;
}

// A folder for this process, removed at exit. In memory (/dev/shm) where there is one: files
// are made and removed there for less than on a disk.
inline const std::filesystem::path& scratchFolder() {
  // Kept alive past static destruction: the exit handler below still needs it.
  static const std::filesystem::path* const folder = [] {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0) {
      base = std::filesystem::temp_directory_path();
    }
    auto* made = new std::filesystem::path(
        base / ("lumetide-fuzz-" + std::to_string(static_cast<long>(getpid()))));
    std::filesystem::remove_all(*made, ec);
    std::filesystem::create_directories(*made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

// Removes everything in `folder`, keeping the folder itself: removing and making it again for
// each input would cost more than its files.
inline void emptyFolder(const std::filesystem::path& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> subfolders;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (unlinkat(dirfd(dir), entry->d_name, 0) != 0) subfolders.emplace_back(name);
  }
  closedir(dir);
  std::error_code ec;
  for (const std::string& sub : subfolders) std::filesystem::remove_all(folder / sub, ec);
}

inline void writeFile(const std::filesystem::path& file, const std::uint8_t* data,
                      std::size_t size) {
  auto openFile = [&] {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  };
  int fd = openFile();
  if (fd < 0) {
    std::filesystem::create_directories(file.parent_path());
    fd = openFile();
  }
  bool written = fd >= 0;
  for (std::size_t done = 0; written && done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  if (!written) {
    // An input the target never sees would pass for one that ran.
    std::perror(file.c_str());
    std::abort();
  }
}

}  // namespace fuzz
