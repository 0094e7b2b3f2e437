/*
 * Produces pictures, sounds and text files for media tests and reads pixels back out of RGBA
 * buffers. Both picture writers fill an SDL surface from a per-pixel callback and hand it to
 * SDL_image, throwing with the library's message on failure. The sound writer emits its header and
 * samples through little-endian helpers instead. Static initialisation also sets SDL's driver
 * variables.
 */
#include "tests/engine/media/MediaTestSupport.h"

#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace media_testing {
namespace {

// SDL must never reach a real sound card from a test, nor a display unless a test run asks
// for one (the X server runs set SDL_VIDEODRIVER=x11 themselves).
[[maybe_unused]] const bool g_dummyDrivers = [] {
  // The last argument is the overwrite flag: audio becomes dummy whatever the environment says,
  // while a video driver that is already set is kept.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  return true;
}();

SDL_Surface* makeSurface(int width, int height, const PixelFunction& pixel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) throw std::runtime_error(SDL_GetError());
  for (int y = 0; y < height; ++y) {
    // Rows start at multiples of the pitch, which may exceed width * 4 when SDL pads them.
    auto* row = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < width; ++x) {
      const engine::Color4B c = pixel(x, y);
      row[4 * x + 0] = c.r;
      row[4 * x + 1] = c.g;
      row[4 * x + 2] = c.b;
      row[4 * x + 3] = c.a;
    }
  }
  // The caller owns the surface and must free it.
  return s;
}

void put16(std::ofstream& out, std::uint16_t v) {
  out.put(static_cast<char>(v & 0xFF));
  out.put(static_cast<char>(v >> 8));
}
void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

void writePng(const std::filesystem::path& file, int width, int height,
              const PixelFunction& pixel) {
  SDL_Surface* s = makeSurface(width, height, pixel);
  const int rc = IMG_SavePNG(s, file.c_str());
  // Freed before the result is checked, so a failed save does not leak the surface.
  SDL_FreeSurface(s);
  if (rc != 0) throw std::runtime_error(IMG_GetError());
}

void writeJpeg(const std::filesystem::path& file, int width, int height,
               const PixelFunction& pixel) {
  SDL_Surface* s = makeSurface(width, height, pixel);
  const int rc = IMG_SaveJPG(s, file.c_str(), 95);
  SDL_FreeSurface(s);
  if (rc != 0) throw std::runtime_error(IMG_GetError());
}

void writeWav(const std::filesystem::path& file, double seconds) {
  constexpr std::uint32_t kRate = 22050;
  const auto samples = static_cast<std::uint32_t>(seconds * kRate);
  std::ofstream out(file, std::ios::binary);
  out.write("RIFF", 4);
  // This size leaves out the first 8 bytes of the file: one second is 22050 samples, so 44100 data
  // bytes and 44136 here.
  put32(out, 36 + samples * 2);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double v = 1000.0 * std::sin(2 * 3.14159265358979 * 440.0 * i / kRate);
    // Going through int16_t keeps the two's complement bits of negative samples: -1000 is stored
    // as 0xFC18.
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
}

void writeText(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

engine::Color4B pixelAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  // Rows must be tightly packed: with width 64, pixel (40, 10) starts at (10 * 64 + 40) * 4 =
  // 2720.
  const std::size_t i = static_cast<std::size_t>((y * width + x) * 4);
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace media_testing
