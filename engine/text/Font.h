#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _TTF_Font;

namespace engine {

// A font file opened once: its bytes mapped into memory and one face over them, shared by the
// font at every size (it is switched to a font's size before that font uses it). Opening a
// large CJK face costs far more than switching its size.
class FontFile {
 public:
  // Null, with a log line, when the file cannot be opened as a font.
  static std::shared_ptr<FontFile> open(const std::filesystem::path& file);
  ~FontFile();
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The face at `pixelSize`; null when the size cannot be set.
  _TTF_Font* at(int pixelSize);

 private:
  FontFile(std::filesystem::path path, void* data, std::size_t size, _TTF_Font* face,
           int pixelSize);

  std::filesystem::path path_;
  void* data_;
  std::size_t size_;
  _TTF_Font* face_;
  int pixelSize_;
};

using FontFilePtr = std::shared_ptr<FontFile>;

// A TrueType font opened at one pixel size. Measuring and rendering go through whole lines:
// SDL_ttf's own glyph cache is small, so character advances are cached here instead.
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

 private:
  Font(FontFilePtr source, int pixelSize);
  _TTF_Font* face() { return source_->at(pixelSize_); }

  FontFilePtr source_;
  std::filesystem::path file_;
  int pixelSize_;
  int lineSkip_ = 0;
  int lineHeight_ = 0;
  std::unordered_map<char32_t, int> advances_;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace engine
