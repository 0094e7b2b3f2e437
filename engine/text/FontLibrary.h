#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/content/ResourcePaths.h"
#include "engine/text/Font.h"

namespace engine {

// Where labels get their fonts. A font name such as "fonts/HanaMinA.ttf" resolves through the
// resource paths when they are set, then as an absolute path, then to the fallback file (the
// system's HanaMinA unless set otherwise), so text measures the same in every build.
// Opened fonts are kept per (file, size); each file is opened once and shared by its sizes.
// Main thread only.
class FontLibrary {
 public:
  static constexpr const char* kSystemFontFile = "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf";

  // The one library of the process; it is never destroyed, so labels may outlive anything.
  static FontLibrary& shared();

  FontLibrary();

  void setResourcePaths(ResourcePaths paths);
  void clearResourcePaths();
  void setFallbackFontFile(std::filesystem::path file);
  const std::filesystem::path& fallbackFontFile() const { return fallbackFile_; }

  // The file a font name stands for; empty when there is none.
  std::filesystem::path resolve(std::string_view fontName) const;
  // The font at a pixel size, opened on first use; null (logged once per name) when no file
  // can be opened.
  FontPtr font(std::string_view fontName, int pixelSize);
  // Closes every font no label holds any more.
  void clear();
  std::size_t openFontCount() const { return fonts_.size(); }
  // How many times a font file was opened.
  std::size_t fileOpenCount() const { return fileOpens_; }

 private:
  std::optional<ResourcePaths> paths_;
  std::filesystem::path fallbackFile_;
  std::map<std::pair<std::filesystem::path, int>, FontPtr> fonts_;
  // Weak: a file stays mapped while a font of it is open.
  std::map<std::filesystem::path, std::weak_ptr<FontFile>> files_;
  std::size_t fileOpens_ = 0;
  std::set<std::string, std::less<>> reportedMissing_;
};

}  // namespace engine
