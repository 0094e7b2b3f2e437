#include "engine/media/ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <vector>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "image";

void ensureImageLibrary() {
  static const bool started = [] {
    const int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
    if ((IMG_Init(wanted) & wanted) != wanted) {
      log(LogLevel::Warning, kTag, std::string("SDL_image lacks PNG or JPEG: ") + IMG_GetError());
    }
    return true;
  }();
  (void)started;
}

}  // namespace

TexturePtr decodeImage(std::span<const std::uint8_t> bytes, const std::string& key) {
  ensureImageLibrary();
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    log(LogLevel::Error, kTag, "'" + key + "' is empty or too large to be a picture");
    return nullptr;
  }
  SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* decoded = stream ? IMG_Load_RW(stream, 1) : nullptr;
  if (!decoded) {
    log(LogLevel::Error, kTag, "cannot decode '" + key + "': " + std::string(IMG_GetError()));
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(decoded);
  if (!rgba) {
    log(LogLevel::Error, kTag, "cannot convert '" + key + "' to RGBA: " + SDL_GetError());
    return nullptr;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(rgba->w) * 4;
  std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(rgba->h));
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(pixels.data() + rowBytes * static_cast<std::size_t>(y),
                static_cast<const std::uint8_t*>(rgba->pixels) +
                    static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                rowBytes);
  }
  SDL_UnlockSurface(rgba);
  auto texture = std::make_shared<Texture2D>(key, rgba->w, rgba->h, std::move(pixels));
  SDL_FreeSurface(rgba);
  return texture;
}

TexturePtr loadImageFile(const std::filesystem::path& file, const std::string& key) {
  std::string error;
  const auto bytes = readWholeFile(file, error);
  if (!bytes) {
    log(LogLevel::Error, kTag, "cannot read '" + file.string() + "': " + error);
    return nullptr;
  }
  return decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                     key);
}

void installImageLoader(TextureCache& cache, ResourcePaths paths) {
  cache.setLoader([paths = std::move(paths)](const std::string& name) -> TexturePtr {
    const auto file = paths.fullPath(name);
    if (file.empty()) return nullptr;
    return loadImageFile(file, name);
  });
}

}  // namespace engine
