#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Where the game's files live: a data root (the "data" folder beside the executable unless set)
// and search paths under it. The game names every file relative to its one search path
// "Images", e.g. "Lists/Storys.plist" -> <data root>/Images/Lists/Storys.plist.
//
// Set up once at start; the const operations may then be used from any thread.
class ResourcePaths {
 public:
  // The folder holding the running executable (from /proc/self/exe).
  static std::filesystem::path executableFolder();
  // <executable folder>/data.
  static std::filesystem::path defaultDataRoot();

  ResourcePaths();
  explicit ResourcePaths(std::filesystem::path dataRoot);

  void setDataRoot(std::filesystem::path dataRoot);
  const std::filesystem::path& dataRoot() const { return dataRoot_; }

  // Relative entries are under the data root; with none, names resolve in the data root itself.
  void setSearchPaths(std::vector<std::string> searchPaths);
  const std::vector<std::string>& searchPaths() const { return searchPaths_; }

  // The full path of the first regular file `name` names under the search paths, in order;
  // an absolute `name` is taken as it is. Empty when there is none.
  std::filesystem::path find(std::string_view name) const;
  // As `find`, for a file that must exist: a missing one is logged.
  std::filesystem::path fullPath(std::string_view name) const;
  bool exists(std::string_view name) const { return !find(name).empty(); }

  // A file's contents; a missing or unreadable file is logged and reads as empty.
  std::vector<std::uint8_t> readBytes(std::string_view name) const;
  std::string readText(std::string_view name) const;

 private:
  std::filesystem::path dataRoot_;
  std::vector<std::string> searchPaths_;
};

// The whole contents of `path`, or nothing with `error` describing why.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string& error);

}  // namespace engine
