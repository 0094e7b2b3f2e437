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

namespace media_testing {

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Records every log line while it lives.
class LogCapture {
 public:
  struct Line {
    engine::LogLevel level;
    std::string tag;
    std::string message;
  };
  LogCapture();
  ~LogCapture();
  std::vector<Line> lines() const;
  std::size_t count(engine::LogLevel atLeast) const;
  bool mentions(std::string_view text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  engine::LogSink previous_;
};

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
