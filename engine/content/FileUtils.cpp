/*
 * Holds the shared resource paths and loads property lists by name through them.
 */
#include "engine/content/FileUtils.h"

#include <string>

#include "engine/base/Log.h"

namespace engine {

ResourcePaths& fileUtils() {
  static ResourcePaths paths;
  return paths;
}

PlistValue loadPlist(std::string_view name) {
  const auto path = fileUtils().find(name);
  // Logged here with the data root, because an empty path would tell loadPlistFile nothing.
  if (path.empty()) {
    log(LogLevel::Error, "FileUtils",
        "no property list \"" + std::string(name) + "\" under " + fileUtils().dataRoot().string());
    return PlistValue();
  }
  return loadPlistFile(path);
}

}  // namespace engine
