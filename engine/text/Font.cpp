#include "engine/text/Font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "text";

bool ensureTtf() {
  if (TTF_WasInit() > 0) return true;
  if (TTF_Init() != 0) {
    logOnce("ttf-init", LogLevel::Error, kTag,
            std::string("SDL_ttf cannot start: ") + TTF_GetError());
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<FontFile> FontFile::open(const std::filesystem::path& file) {
  if (!ensureTtf()) return nullptr;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<unsigned long long>(st.st_size) > static_cast<unsigned long long>(INT_MAX)) {
    const std::string why = fd < 0 ? std::strerror(errno) : "not a readable font-sized file";
    if (fd >= 0) ::close(fd);
    log(LogLevel::Error, kTag, "cannot open font '" + file.string() + "': " + why);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int mapError = errno;
  ::close(fd);
  if (data == MAP_FAILED) {
    log(LogLevel::Error, kTag,
        "cannot map font '" + file.string() + "': " + std::string(std::strerror(mapError)));
    return nullptr;
  }
  constexpr int kFirstSize = 16;
  SDL_RWops* bytes = SDL_RWFromConstMem(data, static_cast<int>(size));
  // Closes `bytes` whether or not it opens.
  TTF_Font* face = bytes ? TTF_OpenFontRW(bytes, 1, kFirstSize) : nullptr;
  if (!face) {
    log(LogLevel::Error, kTag,
        "cannot open font '" + file.string() + "': " + std::string(TTF_GetError()));
    ::munmap(data, size);
    return nullptr;
  }
  // Light hinting keeps the strokes of Mincho faces even without squashing them.
  TTF_SetFontHinting(face, TTF_HINTING_LIGHT);
  return std::shared_ptr<FontFile>(new FontFile(file, data, size, face, kFirstSize));
}

FontFile::FontFile(std::filesystem::path path, void* data, std::size_t size, TTF_Font* face,
                   int pixelSize)
    : path_(std::move(path)), data_(data), size_(size), face_(face), pixelSize_(pixelSize) {}

FontFile::~FontFile() {
  TTF_CloseFont(face_);
  ::munmap(data_, size_);
}

TTF_Font* FontFile::at(int pixelSize) {
  if (pixelSize != pixelSize_) {
    if (TTF_SetFontSize(face_, pixelSize) != 0) {
      logOnce("ttf-size:" + path_.string() + ":" + std::to_string(pixelSize), LogLevel::Error, kTag,
              "cannot set font '" + path_.string() + "' to " + std::to_string(pixelSize) +
                  " pixels: " + TTF_GetError());
      pixelSize_ = 0;  // unknown now: set again next time
      return nullptr;
    }
    pixelSize_ = pixelSize;
  }
  return face_;
}

std::shared_ptr<Font> Font::open(const std::filesystem::path& file, int pixelSize) {
  FontFilePtr opened = FontFile::open(file);
  return opened ? open(std::move(opened), pixelSize) : nullptr;
}

std::shared_ptr<Font> Font::open(FontFilePtr file, int pixelSize) {
  if (!file) return nullptr;
  if (pixelSize < 1) pixelSize = 1;
  if (!file->at(pixelSize)) return nullptr;
  return std::shared_ptr<Font>(new Font(std::move(file), pixelSize));
}

Font::Font(FontFilePtr source, int pixelSize)
    : source_(std::move(source)), file_(source_->path()), pixelSize_(pixelSize) {
  TTF_Font* f = face();
  lineSkip_ = f ? TTF_FontLineSkip(f) : 0;
  lineHeight_ = f ? TTF_FontHeight(f) : 0;
}

Font::~Font() = default;

int Font::advance(char32_t codepoint) {
  if (auto it = advances_.find(codepoint); it != advances_.end()) return it->second;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  TTF_Font* f = face();
  if (!f || TTF_GlyphMetrics32(f, static_cast<Uint32>(codepoint), &minX, &maxX, &minY, &maxY,
                               &advance) != 0) {
    advance = 0;
  }
  advances_.emplace(codepoint, advance);
  return advance;
}

int Font::measure(std::string_view utf8) {
  if (utf8.empty()) return 0;
  const std::string text(utf8);
  int width = 0;
  int height = 0;
  TTF_Font* f = face();
  if (!f || TTF_SizeUTF8(f, text.c_str(), &width, &height) != 0) return 0;
  return width;
}

Font::LineImage Font::renderLine(std::string_view utf8) {
  LineImage image;
  if (utf8.empty()) return image;
  const std::string text(utf8);
  TTF_Font* f = face();
  SDL_Surface* rendered =
      f ? TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
  if (!rendered) return image;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(rendered);
  if (!rgba) return image;
  image.width = rgba->w;
  image.height = rgba->h;
  image.coverage.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h));
  SDL_LockSurface(rgba);
  const auto* base = static_cast<const std::uint8_t*>(rgba->pixels);
  for (int y = 0; y < rgba->h; ++y) {
    const std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
    std::uint8_t* out =
        image.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w);
    for (int x = 0; x < rgba->w; ++x) out[x] = row[4 * x + 3];
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return image;
}

}  // namespace engine
