/*
 * Turns a font name and pixel size into a shared Font by resolving the name to a file, then
 * looking up file and size in a cache. Sizes of one file share its bytes through weak pointers, so
 * a mapping lives only while a Font holds it.
 */
#include "engine/text/FontLibrary.h"

#include <system_error>

#include "engine/base/Log.h"

namespace engine {
namespace {

bool isFile(const std::filesystem::path& p) {
  std::error_code ec;
  // With the error code, a path that cannot be examined counts as no file instead of throwing.
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

}  // namespace

FontLibrary& FontLibrary::shared() {
  // Never deleted, so the reference stays valid while other statics are destroyed at exit.
  static auto* library = new FontLibrary;
  return *library;
}

FontLibrary::FontLibrary() : fallbackFile_(kSystemFontFile) {}

void FontLibrary::setResourcePaths(ResourcePaths paths) {
  paths_ = std::move(paths);
}

void FontLibrary::clearResourcePaths() {
  paths_.reset();
}

void FontLibrary::setFallbackFontFile(std::filesystem::path file) {
  fallbackFile_ = std::move(file);
}

std::filesystem::path FontLibrary::resolve(std::string_view fontName) const {
  if (paths_) {
    if (auto found = paths_->find(fontName); !found.empty()) return found;
  }
  const std::filesystem::path asPath(fontName);
  // A relative name the resource paths do not know goes to the fallback, even if it exists in the
  // working directory.
  if (asPath.is_absolute() && isFile(asPath)) return asPath;
  if (isFile(fallbackFile_)) return fallbackFile_;
  return {};
}

FontPtr FontLibrary::font(std::string_view fontName, int pixelSize) {
  const auto file = resolve(fontName);
  if (file.empty()) {
    if (reportedMissing_.insert(std::string(fontName)).second) {
      log(LogLevel::Error, "text",
          "no font file for '" + std::string(fontName) + "' (fallback '" + fallbackFile_.string() +
              "' is missing too); its labels stay empty");
    }
    return nullptr;
  }
  const auto key = std::make_pair(file, pixelSize);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  // A file that fails to open is remembered as null, so it is reported once, not per label.
  FontFilePtr bytes = files_[file].lock();
  if (!bytes) {
    ++fileOpens_;
    bytes = FontFile::open(file);
    files_[file] = bytes;
  }
  FontPtr font = bytes ? Font::open(std::move(bytes), pixelSize) : nullptr;
  fonts_.emplace(key, font);
  return font;
}

void FontLibrary::clear() {
  // Fonts go first, since dropping one may release the last hold on its bytes. Remembered failures
  // have a use count of 0 and go too, so those files are tried again.
  std::erase_if(fonts_, [](const auto& entry) { return entry.second.use_count() <= 1; });
  std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
}

}  // namespace engine
