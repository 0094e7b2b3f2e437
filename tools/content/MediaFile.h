#pragma once

#include <filesystem>
#include <optional>

namespace content {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The pixel size of a PNG (from its IHDR chunk) or a baseline / progressive JPEG (from its
// start-of-frame marker); nothing when the file is missing, truncated or neither format.
std::optional<PixelSize> readPictureSize(const std::filesystem::path& path);

// Whether the file starts like an MP3 stream: an ID3v2 tag or an MPEG audio frame header.
bool looksLikeMp3(const std::filesystem::path& path);

}  // namespace content
