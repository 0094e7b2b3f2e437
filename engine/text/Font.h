#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

namespace engine {

// A font file's bytes, mapped into memory once and shared by the font at every size: each size
// reads its own FreeType face straight from them, so reading a large CJK file is paid once.
class FontFile {
 public:
  // Null, with a log line, when the file cannot be opened as a font.
  static std::shared_ptr<FontFile> open(const std::filesystem::path& file);
  ~FontFile();
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(data_); }
  std::size_t size() const { return size_; }

 private:
  FontFile(std::filesystem::path path, void* data, std::size_t size);

  std::filesystem::path path_;
  void* data_;
  std::size_t size_;
};

using FontFilePtr = std::shared_ptr<FontFile>;

// A TrueType font opened at one pixel size, rasterised by FreeType with light hinting, the same
// for every backend (the phone has no SDL). Character advances are cached.
// Main thread only.
class Font {
 public:
  // Null, with a log line, when the file cannot be opened as a font.
  static std::shared_ptr<Font> open(const std::filesystem::path& file, int pixelSize);
  static std::shared_ptr<Font> open(FontFilePtr file, int pixelSize);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::filesystem::path& file() const { return file_; }
  int pixelSize() const { return pixelSize_; }
  // The distance from one baseline to the next.
  int lineSkip() const { return lineSkip_; }
  // The height of one rendered line.
  int lineHeight() const { return lineHeight_; }

  // How far one character moves the pen.
  int advance(char32_t codepoint);
  // The width of a line of text as it renders (kerning and shaping included).
  int measure(std::string_view utf8);

  // One line rendered as glyph coverage (0..255), `width` x `height`, top row first.
  struct LineImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
  };
  LineImage renderLine(std::string_view utf8);

  // A file whose glyphs stand in for characters a font lacks, read once it is there: the
  // browser's page starts with the game's own characters and fetches the wide range a typed
  // name may use afterwards. A character neither has draws as the font's blank, as before.
  static void setFallbackFile(std::filesystem::path file);

 private:
  Font(FontFilePtr source, int pixelSize, FT_FaceRec_* face);

  FontFilePtr source_;  // holds the bytes the face reads
  std::filesystem::path file_;
  int pixelSize_;
  FT_FaceRec_* face_;
  int ascent_ = 0;
  int lineSkip_ = 0;
  int lineHeight_ = 0;
  std::unordered_map<char32_t, int> advances_;
  // Unhinted advances in 1/64 pixels: lines are laid out with them, as SDL_ttf did.
  std::unordered_map<char32_t, long> exactAdvances_;
  long exactAdvance(char32_t codepoint);
  // The font that draws `codepoint`: this one, or the fallback file's at the same size when
  // only that has it.
  Font& holder(char32_t codepoint);
  std::shared_ptr<Font> fallback_;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace engine
