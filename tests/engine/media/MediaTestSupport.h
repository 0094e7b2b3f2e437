#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "tests/support/TestFiles.h"

namespace media_testing {

using testing_support::LogCapture;
using testing_support::ScratchFolder;

using PixelFunction = std::function<engine::Color4B(int x, int y)>;

// Pictures and sounds for tests, written with SDL_image / by hand.
void writePng(const std::filesystem::path& file, int width, int height, const PixelFunction& pixel);
void writeJpeg(const std::filesystem::path& file, int width, int height,
               const PixelFunction& pixel);
// A mono 16-bit WAV of a quiet tone.
void writeWav(const std::filesystem::path& file, double seconds);
void writeText(const std::filesystem::path& file, std::string_view text);

// The RGBA pixel at (x, y) of a top-row-first RGBA buffer.
engine::Color4B pixelAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y);

}  // namespace media_testing
