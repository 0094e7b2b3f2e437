/*
 * Turns a file on disk into a value tree: size check, whole read, then parse, with a logged empty
 * dictionary when either of the first two stops it.
 */
#include "engine/content/Plist.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/content/PlistDetail.h"
#include "engine/content/ResourcePaths.h"

namespace engine {

using plist_detail::concat;
using plist_detail::kTag;

PlistValue loadPlistFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A failed size query is not reported here; the read is still tried and logs its own error.
  if (!ec && size > kMaxListBytes) {
    log(LogLevel::Error, kTag,
        concat("'", path.string(), "' is ", std::to_string(size), " bytes, more than a list of ",
               std::to_string(kMaxListBytes), " may be; using an empty dictionary"));
    return {};
  }
  std::string error;
  auto text = readWholeFile(path, error);
  if (!text) {
    log(LogLevel::Error, kTag,
        concat("cannot read '", path.string(), "': ", error, "; using an empty dictionary"));
    return {};
  }
  return parsePlist(*text, path.string());
}

}  // namespace engine
