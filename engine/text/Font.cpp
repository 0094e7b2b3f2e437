#include "engine/text/Font.h"

#include <SDL.h>
#include <SDL_ttf.h>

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

std::shared_ptr<Font> Font::open(const std::filesystem::path& file, int pixelSize) {
  if (!ensureTtf()) return nullptr;
  if (pixelSize < 1) pixelSize = 1;
  TTF_Font* handle = TTF_OpenFont(file.c_str(), pixelSize);
  if (!handle) {
    log(LogLevel::Error, kTag,
        "cannot open font '" + file.string() + "': " + std::string(TTF_GetError()));
    return nullptr;
  }
  // Light hinting keeps the strokes of Mincho faces even without squashing them.
  TTF_SetFontHinting(handle, TTF_HINTING_LIGHT);
  return std::shared_ptr<Font>(new Font(file, pixelSize, handle));
}

Font::Font(std::filesystem::path file, int pixelSize, TTF_Font* handle)
    : file_(std::move(file)), pixelSize_(pixelSize), handle_(handle) {
  lineSkip_ = TTF_FontLineSkip(handle_);
  lineHeight_ = TTF_FontHeight(handle_);
}

Font::~Font() {
  TTF_CloseFont(handle_);
}

int Font::advance(char32_t codepoint) {
  if (auto it = advances_.find(codepoint); it != advances_.end()) return it->second;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  if (TTF_GlyphMetrics32(handle_, static_cast<Uint32>(codepoint), &minX, &maxX, &minY, &maxY,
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
  if (TTF_SizeUTF8(handle_, text.c_str(), &width, &height) != 0) return 0;
  return width;
}

Font::LineImage Font::renderLine(std::string_view utf8) {
  LineImage image;
  if (utf8.empty()) return image;
  const std::string text(utf8);
  SDL_Surface* rendered =
      TTF_RenderUTF8_Blended(handle_, text.c_str(), SDL_Color{255, 255, 255, 255});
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
