#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/base/Log.h"
#include "engine/text/Utf8.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "text";
// Light hinting keeps the strokes of Mincho faces even without squashing them.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// Below this pixel size a Mincho face's horizontal strokes are thinner than a pixel and would
// fade into the picture: their coverage is lifted in proportion, as stem darkening does.
constexpr int kFullStrokeSize = 24;
constexpr int kMostGain256 = 640;  // 2.5

// 26.6 fixed point, rounded up to whole pixels.
int ceilPixels(FT_Pos v) {
  // Adding 63 carries any fraction into the next pixel: 64 gives 1, 65 gives 2.
  return static_cast<int>((v + 63) >> 6);
}

// Hinted advances, whole pixels: what one character moves the pen when lines are broken.
int roundPixels(FT_Pos v) {
  // Halves round up: 95 gives 1, 96 (one and a half pixels) gives 2.
  return static_cast<int>((v + 32) >> 6);
}

// The process's one FreeType library, opened on first use and kept (main thread only).
FT_Library library() {
  // The initialiser runs once, so a failed start leaves null for the rest of the run and every
  // open then returns null.
  static FT_Library lib = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) {
      logOnce("freetype-init", LogLevel::Error, kTag, "FreeType cannot start");
      return static_cast<FT_Library>(nullptr);
    }
    return made;
  }();
  return lib;
}

std::filesystem::path& fallbackFile() {
  static auto* file = new std::filesystem::path;
  return *file;
}

}  // namespace

void Font::setFallbackFile(std::filesystem::path file) {
  fallbackFile() = std::move(file);
}

Font& Font::holder(char32_t codepoint) {
  if (FT_Get_Char_Index(face_, codepoint) != 0 || fallbackFile().empty() ||
      file_ == fallbackFile()) {
    return *this;
  }
  if (!fallback_) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fallbackFile(), ec)) return *this;
    fallback_ = open(fallbackFile(), pixelSize_);
    if (!fallback_) return *this;
  }
  return FT_Get_Char_Index(fallback_->face_, codepoint) != 0 ? *fallback_ : *this;
}

std::shared_ptr<FontFile> FontFile::open(const std::filesystem::path& file) {
  FT_Library lib = library();
  if (!lib) return nullptr;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // The order matters: `fstat` needs a valid descriptor, and `st` is read only once `fstat` has
  // filled it. A directory can be opened read-only too, hence the regular-file test, and an empty
  // file cannot be mapped.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    const std::string why = fd < 0 ? std::strerror(errno) : "not a readable font-sized file";
    if (fd >= 0) ::close(fd);
    log(LogLevel::Error, kTag, "cannot open font '" + file.string() + "': " + why);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // Saved now because `close` may overwrite errno. The mapping outlives the descriptor.
  const int mapError = errno;
  ::close(fd);
  if (data == MAP_FAILED) {
    log(LogLevel::Error, kTag,
        "cannot map font '" + file.string() + "': " + std::string(std::strerror(mapError)));
    return nullptr;
  }
  // Face index -1 only asks FreeType whether it reads the format: no face is kept.
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(lib, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), -1,
                         &probe) != 0) {
    log(LogLevel::Error, kTag,
        "cannot open font '" + file.string() + "': not a font FreeType reads");
    ::munmap(data, size);
    return nullptr;
  }
  // Even a probe with index -1 hands back a face object to free. The mapping stays and passes to
  // the FontFile, which unmaps it.
  FT_Done_Face(probe);
  return std::shared_ptr<FontFile>(new FontFile(file, data, size));
}

FontFile::FontFile(std::filesystem::path path, void* data, std::size_t size)
    : path_(std::move(path)), data_(data), size_(size) {}

FontFile::~FontFile() {
  ::munmap(data_, size_);
}

std::shared_ptr<Font> Font::open(const std::filesystem::path& file, int pixelSize) {
  FontFilePtr opened = FontFile::open(file);
  return opened ? open(std::move(opened), pixelSize) : nullptr;
}

std::shared_ptr<Font> Font::open(FontFilePtr file, int pixelSize) {
  if (!file) return nullptr;
  FT_Library lib = library();
  if (!lib) return nullptr;
  if (pixelSize < 1) pixelSize = 1;
  FT_Face face = nullptr;
  // Each Font gets a face of its own, since the pixel size set below is state of the face. Index 0
  // takes the first face of a collection.
  if (FT_New_Memory_Face(lib, file->data(), static_cast<FT_Long>(file->size()), 0, &face) != 0) {
    log(LogLevel::Error, kTag, "cannot open font '" + file->path().string() + "'");
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    log(LogLevel::Error, kTag, "font '" + file->path().string() + "' cannot be scaled");
    FT_Done_Face(face);
    return nullptr;
  }
  return std::shared_ptr<Font>(new Font(std::move(file), pixelSize, face));
}

Font::Font(FontFilePtr source, int pixelSize, FT_FaceRec_* face)
    : source_(std::move(source)), file_(source_->path()), pixelSize_(pixelSize), face_(face) {
  // `y_scale` turns design units into 26.6 pixels. The descender is normally negative, so
  // subtracting it adds the depth below the baseline. With 1000 units per em at 20 pixels,
  // ascender 880 and descender -120 give an ascent of 17.6, kept as 18, and a line height of 20.
  const FT_Fixed scale = face_->size->metrics.y_scale;
  ascent_ = ceilPixels(FT_MulFix(face_->ascender, scale));
  lineHeight_ = ceilPixels(FT_MulFix(face_->ascender - face_->descender, scale));
  lineSkip_ = ceilPixels(FT_MulFix(face_->height, scale));
}

Font::~Font() {
  // Runs before the members are destroyed, so `source_` still keeps the bytes mapped while
  // FreeType closes the face.
  FT_Done_Face(face_);
}

int Font::advance(char32_t codepoint) {
  if (auto it = advances_.find(codepoint); it != advances_.end()) return it->second;
  // Light hinting moves no advance off its rounded design width, so the rounded unhinted
  // advance is the hinted one.
  const int advance = roundPixels(exactAdvance(codepoint));
  // A character missing now may come with the fallback file: only what was found is kept.
  if (exactAdvances_.count(codepoint) != 0) advances_.emplace(codepoint, advance);
  return advance;
}

long Font::exactAdvance(char32_t codepoint) {
  if (auto it = exactAdvances_.find(codepoint); it != exactAdvances_.end()) return it->second;
  // Straight from the font's advance table: loading the glyph would start the autohinter, whose
  // first run maps the whole character set of a CJK face, only to read a width.
  Font& font = holder(codepoint);
  const FT_UInt index = FT_Get_Char_Index(font.face_, codepoint);
  FT_Fixed advance = 0;
  if (FT_Get_Advance(font.face_, index, FT_LOAD_NO_HINTING, &advance) != 0) advance = 0;
  const long exact = static_cast<long>(advance >> 10);
  if (index != 0) exactAdvances_.emplace(codepoint, exact);
  return exact;
}

int Font::measure(std::string_view utf8) {
  long pen = 0;
  // Fractions add up across the line and are cut once at the end: two advances of 10.5 pixels make
  // 21, where rounding each first would make 22.
  for (const Utf8Char& c : decodeUtf8(utf8)) pen += exactAdvance(c.codepoint);
  return static_cast<int>(pen >> 6);
}

Font::LineImage Font::renderLine(std::string_view utf8) {
  LineImage image;
  if (utf8.empty()) return image;
  const std::vector<Utf8Char> chars = decodeUtf8(utf8);
  image.width = std::max(1, measure(utf8));
  image.height = std::max(1, lineHeight_);
  image.coverage.assign(
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  long pen = 0;
  for (const Utf8Char& c : chars) {
    const long step = exactAdvance(c.codepoint);
    FT_Face face = holder(c.codepoint).face_;
    if (FT_Load_Char(face, c.codepoint, kLoadFlags | FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot glyph = face->glyph;
      const FT_Bitmap& bitmap = glyph->bitmap;
      const int left = static_cast<int>(pen >> 6) + glyph->bitmap_left;
      const int top = ascent_ - glyph->bitmap_top;
      for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
        const int row = top + y;
        if (row < 0 || row >= image.height) continue;
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        std::uint8_t* out = image.coverage.data() +
                            static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width);
        for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
          const int col = left + x;
          if (col < 0 || col >= image.width) continue;
          out[col] = std::max(out[col], static_cast<std::uint8_t>(src[x]));
        }
      }
    }
    pen += step;
  }
  if (pixelSize_ < kFullStrokeSize) {
    const int gain256 = std::min(kMostGain256, kFullStrokeSize * 256 / pixelSize_);
    for (std::uint8_t& c : image.coverage) {
      c = static_cast<std::uint8_t>(std::min(255, (c * gain256) >> 8));
    }
  }
  return image;
}

}  // namespace engine
