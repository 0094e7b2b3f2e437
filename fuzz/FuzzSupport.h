#pragma once

// Shared by the fuzz targets: a quiet log and a scratch folder of the process's own.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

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

// A folder for this process, removed at exit. In memory (/dev/shm) where there is one, so that
// the store's fsyncs cost nothing.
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

// An empty folder under the scratch folder, for one input.
inline std::filesystem::path freshFolder(std::string_view name) {
  const std::filesystem::path folder = scratchFolder() / name;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void writeFile(const std::filesystem::path& file, const std::uint8_t* data,
                      std::size_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
