/*
 * Judges media by its bytes and not by its name: the size of a picture, whether data starts like
 * MP3, and the samples an MP3 decodes to. The two sniffing functions take a few leading bytes from
 * readHead. A PNG is settled from those bytes, while a JPEG is opened again and walked marker by
 * marker, since its size can lie far into the file. decodeMp3 works apart from them through
 * mpg123.
 */
#include "tools/content/MediaFile.h"

#include <mpg123.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace content {
namespace {

// A file that cannot be opened gives an empty vector and a short one fewer than `limit` bytes, so
// callers check the size before indexing.
std::vector<unsigned char> readHead(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<unsigned char> data(limit);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(limit));
  // A short read still leaves its byte count in gcount; without this cut the zero filling would
  // pass for file content.
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint16_t be16(const unsigned char* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::optional<PixelSize> pngSize(const std::vector<unsigned char>& d) {
  static constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1a, '\n'};
  // 24 bytes cover the signature (8), the chunk's length and type (4 each), and width and height
  // (4 each).
  if (d.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), d.begin())) {
    return std::nullopt;
  }
  if (d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return std::nullopt;
  return PixelSize{static_cast<int>(be32(&d[16])), static_cast<int>(be32(&d[20]))};
}

bool isStartOfFrame(unsigned char marker) {
  // SOF0 … SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PixelSize> jpegSize(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 2> soi{};
  if (!in.read(reinterpret_cast<char*>(soi.data()), 2) || soi[0] != 0xFF || soi[1] != 0xD8) {
    return std::nullopt;
  }
  // Each pass handles one marker and must leave the stream at the 0xFF of the next.
  while (in) {
    int c = in.get();
    if (c != 0xFF) return std::nullopt;
    while (c == 0xFF) c = in.get();
    if (c == EOF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(c);
    // These markers have no length field; reading one would swallow the bytes of the next marker.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    std::array<unsigned char, 2> len{};
    if (!in.read(reinterpret_cast<char*>(len.data()), 2)) return std::nullopt;
    const std::uint16_t length = be16(len.data());
    // The length counts its own two bytes, so a smaller value would send the skip below backwards.
    if (length < 2) return std::nullopt;
    if (isStartOfFrame(marker)) {
      std::array<unsigned char, 5> sof{};
      if (!in.read(reinterpret_cast<char*>(sof.data()), 5)) return std::nullopt;
      // Height precedes width, after one precision byte: 08 01 E0 02 80 is 640 wide and 480 high.
      return PixelSize{be16(&sof[3]), be16(&sof[1])};
    }
    in.seekg(length - 2, std::ios::cur);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PixelSize> readPictureSize(const std::filesystem::path& path) {
  const auto head = readHead(path, 32);
  if (head.size() >= 8 && head[0] == 0x89) return pngSize(head);
  if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8) return jpegSize(path);
  return std::nullopt;
}

bool looksLikeMp3(const std::filesystem::path& path) {
  const auto head = readHead(path, 4);
  if (head.size() < 4) return false;
  if (head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
  // Frame sync (11 bits), a valid version and layer III.
  const bool sync = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
  // A second byte of 0xFB gives version 3 and layer 1, which passes: 1 is the code of layer III,
  // but as a version it is reserved.
  const int version = (head[1] >> 3) & 0x3;
  const int layer = (head[1] >> 1) & 0x3;
  return sync && version != 1 && layer == 1;
}

std::optional<DecodedSound> decodeMp3(const std::filesystem::path& path) {
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error),
                                                                  &mpg123_delete);
  if (!handle) return std::nullopt;
  mpg123_handle* mh = handle.get();
  // Quiet: a broken file is reported by the validator, not by the decoder on stderr.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
  if (mpg123_open(mh, path.string().c_str()) != MPG123_OK) return std::nullopt;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
      channels <= 0 || encoding != MPG123_ENC_FLOAT_32) {
    mpg123_close(mh);
    return std::nullopt;
  }
  // The one format from here on, so the stream cannot switch under the loop below.
  mpg123_format_none(mh);
  mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32);

  DecodedSound sound;
  sound.rate = rate;
  sound.channels = channels;
  std::vector<float> buffer(65536);
  for (;;) {
    std::size_t done = 0;
    const int status = mpg123_read(mh, buffer.data(), buffer.size() * sizeof(float), &done);
    const auto count = static_cast<std::ptrdiff_t>(done / sizeof(float));
    // `done` counts bytes, so 4096 of them are 1024 samples. They are appended before the status
    // is checked because the last read may deliver data too.
    sound.samples.insert(sound.samples.end(), buffer.begin(), buffer.begin() + count);
    if (status == MPG123_DONE) break;
    // A new format is only an announcement and reading goes on; an error midway discards
    // everything decoded so far.
    if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
      mpg123_close(mh);
      return std::nullopt;
    }
  }
  mpg123_close(mh);
  if (sound.samples.empty()) return std::nullopt;
  return sound;
}

}  // namespace content
