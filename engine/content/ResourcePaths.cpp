/*
 * Resolves resource names to files on disk and reads them whole. A name goes through `find`, which
 * tries the search paths under the data root; `fullPath` adds the log line for a miss, and
 * `readText` and `readBytes` build on that. Failures come back as empty values rather than
 * exceptions, so an empty file and an unreadable one look alike to callers of the two read
 * methods; only the log tells them apart.
 */
#include "engine/content/ResourcePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "resources";

// Joins texts by appending. (GCC 12 at -O3 reports false -Wrestrict overlaps inside
// operator+ on temporary strings.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// The error_code overload does not throw on a missing or unreachable path; such a path just counts
// as no regular file.
bool isRegularFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  // Zeroed, so that when fstat fails the S_ISDIR test below reads a defined mode and the error
  // becomes "not a regular file".
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  // A byte to spare, so the read that finds the end needs no larger buffer.
  data.resize(static_cast<std::size_t>(info.st_size) + 1);
  // Bytes read so far. For a 100-byte file the buffer is 101: the first read can bring 100, and
  // the next, with one byte of room, returns 0 and ends the loop.
  std::size_t filled = 0;
  for (;;) {
    // Without more room the next read would ask for 0 bytes, return 0 and pass for the end of the
    // file.
    if (filled == data.size()) data.resize(data.size() + 4096);  // the file may have grown
    const ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
    // A signal interrupted the read before it brought anything; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the spare byte and whatever a file that shrank did not fill.
  data.resize(filled);
  return data;
}

std::filesystem::path ResourcePaths::executableFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    log(LogLevel::Warning, kTag,
        concat("cannot find the executable (", ec.message(), "); using the current folder"));
    return std::filesystem::current_path(ec);
  }
  return exe.parent_path();
}

std::filesystem::path ResourcePaths::defaultDataRoot() {
  return executableFolder() / "data";
}

ResourcePaths::ResourcePaths() : dataRoot_(defaultDataRoot()) {}

ResourcePaths::ResourcePaths(std::filesystem::path dataRoot) : dataRoot_(std::move(dataRoot)) {}

void ResourcePaths::setDataRoot(std::filesystem::path dataRoot) {
  dataRoot_ = std::move(dataRoot);
}

void ResourcePaths::setSearchPaths(std::vector<std::string> searchPaths) {
  searchPaths_ = std::move(searchPaths);
}

std::filesystem::path ResourcePaths::find(std::string_view name) const {
  if (name.empty()) return {};
  const std::filesystem::path relative(name);
  // Absolute names bypass both the data root and the search paths.
  if (relative.is_absolute()) return isRegularFile(relative) ? relative : std::filesystem::path();
  if (searchPaths_.empty()) {
    auto candidate = dataRoot_ / relative;
    return isRegularFile(candidate) ? candidate : std::filesystem::path();
  }
  for (const std::string& searchPath : searchPaths_) {
    // An absolute search path replaces the data root here, because operator/ drops its left side
    // when the right one is absolute.
    auto candidate = dataRoot_ / searchPath / relative;
    if (isRegularFile(candidate)) return candidate;
  }
  return {};
}

std::filesystem::path ResourcePaths::fullPath(std::string_view name) const {
  auto found = find(name);
  if (found.empty()) {
    std::string message = "missing file '";
    message.append(name).append("' (searched ");
    if (searchPaths_.empty()) message.append("'").append(dataRoot_.string()).append("'");
    for (std::size_t n = 0; n < searchPaths_.size(); ++n) {
      if (n > 0) message.append(", ");
      message.append("'").append((dataRoot_ / searchPaths_[n]).string()).append("'");
    }
    message.append(")");
    log(LogLevel::Error, kTag, message);
  }
  return found;
}

std::string ResourcePaths::readText(std::string_view name) const {
  const auto path = fullPath(name);
  // `fullPath` has already logged the miss.
  if (path.empty()) return {};
  std::string error;
  auto data = readWholeFile(path, error);
  if (!data) {
    log(LogLevel::Error, kTag, concat("cannot read '", path.string(), "': ", error));
    return {};
  }
  // `*data` is not a plain local name, so without the move the text would be copied.
  return std::move(*data);
}

std::vector<std::uint8_t> ResourcePaths::readBytes(std::string_view name) const {
  const std::string text = readText(name);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace engine
