#pragma once

#include <filesystem>
#include <optional>
#include <vector>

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

// An MP3 decoded to samples from -1 to 1, channels interleaved, the encoder's delay and padding
// left out (the gapless information the encoder wrote), as a looping player hears it.
struct DecodedSound {
  long rate = 0;
  int channels = 0;
  std::vector<float> samples;
  double seconds() const {
    return rate > 0 && channels > 0
               ? static_cast<double>(samples.size()) / static_cast<double>(channels * rate)
               : 0.0;
  }
};
std::optional<DecodedSound> decodeMp3(const std::filesystem::path& path);

}  // namespace content
