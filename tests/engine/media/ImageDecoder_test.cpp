/*
 * Checks how PNG and JPEG bytes become textures: their colours, a limit of 8192 pixels a side,
 * null and a log line for bad input, and the memory held while decoding. Small hand-built headers
 * claim huge pictures, and the memory tests run in a forked child with a capped address space, so
 * a needless allocation fails there and not in the test process. The texture cache reads a
 * picture's header at once but decodes its pixels at the first request. A refused header therefore
 * gives null from the cache, while damage further in shows only later.
 */
#include "engine/media/ImageDecoder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// libjpeg (after <cstdio>, which it needs) writes the four-channel JPEG SDL_image cannot.
#include <jpeglib.h>

#include "engine/base/Engine.h"
#include "engine/textures/TextureCache.h"
#include "tests/engine/media/MediaTestSupport.h"

using namespace engine;
using namespace media_testing;

namespace {

// The borders lie at x 4 and y 4. In an 8 x 6 picture that makes four rows above and two below, so
// one decoded upside down cannot match. White with alpha 0 would come out changed if colours were
// multiplied by alpha.
Color4B quadrants(int x, int y) {
  if (y < 4) return x < 4 ? Color4B{255, 0, 0, 255} : Color4B{0, 255, 0, 128};
  return x < 4 ? Color4B{0, 0, 255, 255} : Color4B{255, 255, 255, 0};
}

// Highest byte first: 60000 is 0xEA60, so four bytes give 00 00 EA 60 and two give EA 60. Bits
// above the asked bytes are dropped.
void putBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

std::uint32_t crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : data) {
    // The cast keeps a byte of 0x80 or more from being sign-extended over the upper bits of crc.
    crc ^= static_cast<unsigned char>(byte);
    // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putPngChunk(std::string& png, std::string_view type, std::string_view data) {
  // The length counts the data alone, while the checksum covers type and data. If either were off,
  // a decoder could reject the chunk for that and never get to judge the claimed size.
  putBigEndian(png, static_cast<std::uint32_t>(data.size()), 4);
  std::string body(type);
  body += data;
  png += body;
  putBigEndian(png, crc32(body), 4);
}

// A PNG that is well formed up to its first pixel data and claims `width` x `height` RGBA
// pixels.
std::string pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  putBigEndian(ihdr, width, 4);
  putBigEndian(ihdr, height, 4);
  // The length is given because the zero bytes would otherwise end the string early.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
  putPngChunk(png, "IHDR", ihdr);
  putPngChunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00", 5));
  putPngChunk(png, "IEND", "");
  return png;
}

// A baseline JPEG's markers up to its scan, claiming `width` x `height` colour pixels.
std::string jpegHeaderClaiming(std::uint16_t width, std::uint16_t height) {
  std::string jpeg("\xFF\xD8", 2);
  jpeg += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // one quant table
  jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
  // JPEG stores the height before the width, the reverse of PNG, in 16 bits each, so 60000 still
  // fits.
  putBigEndian(jpeg, height, 2);
  putBigEndian(jpeg, width, 2);
  jpeg += std::string("\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 10);
  jpeg += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
  jpeg += std::string("\x12\x34\x56\x78\xFF\xD9", 6);
  return jpeg;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Runs `body` in a forked child whose address space may grow by at most `headroom` bytes
// beyond what it has at the fork; gives the child's wait status. An allocation past that
// fails there (or, under AddressSanitizer, ends the child with a report).
int statusWithAddressSpaceHeadroom(std::size_t headroom, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // The first number in statm is the size of the address space in pages. It is read in the
    // child, so the limit counts from what the test program already takes up.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         static_cast<rlim_t>(headroom);
    const rlimit cap{limit, limit};
    // 90 marks a failed setup, apart from the 1 and 2 that the bodies return.
    if (!statm || setrlimit(RLIMIT_AS, &cap) != 0) _exit(90);
    // _exit ends the child without running exit handlers or flushing stdio buffers copied at the
    // fork; returning instead would let it carry on with the remaining tests.
    _exit(body());
  }
  // A sanitizer report that itself runs out of room can hang the child: it is stopped then.
  int status = -1;
  // waitpid gives 0 while the child is still running. 6000 rounds of 10 ms allow it about a
  // minute, and after the kill a blocking wait collects it so that no zombie is left.
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 6000) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    usleep(10'000);
  }
  return status;
}

::testing::AssertionResult exitedWithZero(int status) {
  // The exit code goes into the failure message, so it tells which check in the child went wrong.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  if (WIFEXITED(status)) return ::testing::AssertionFailure() << "exit " << WEXITSTATUS(status);
  return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(status);
}

constexpr std::size_t kMiB = 1024 * 1024;

}  // namespace

// A header declaring 60000 x 60000 pixels once made the decoder ask for 14 GB before it failed.
TEST(ImageDecoder, AHugeDeclaredSizeIsRefusedBeforeAnythingIsAllocatedForIt) {
  struct Case {
    const char* key;
    std::string bytes;
  };
  // The long thin pictures would need little memory, 60000 x 1 x 4 being 240 kB, so they are
  // refused for the length of a side and not for their area.
  const Case cases[] = {
      {"huge.png", pngHeaderClaiming(60000, 60000)},
      {"wide.png", pngHeaderClaiming(60000, 1)},
      {"huge.jpg", jpegHeaderClaiming(60000, 60000)},
      {"tall.jpg", jpegHeaderClaiming(8, 60000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto bytes = bytesOf(c.bytes);
    // The log is captured within the child, because what is recorded there does not reach the
    // parent. Only the exit code comes back: 1 for a decoded picture, 2 for a log lacking the
    // name, the size or the limit.
    const int status = statusWithAddressSpaceHeadroom(256 * kMiB, [&] {
      LogCapture log;
      if (decodeImage(bytes, c.key) != nullptr) return 1;
      return log.mentions(c.key) && log.mentions("60000") && log.mentions("8192") ? 0 : 2;
    });
    EXPECT_TRUE(exitedWithZero(status));
  }
}

TEST(ImageDecoder, PicturesUpTo8192PixelsASideLoadAndLargerOnesAreMissing) {
  ScratchFolder dir;
  struct Case {
    int width;
    int height;
    bool loads;
  };
  // One pixel thick, so the limit is met on either axis at a cost of about 32 kB of pixels.
  const Case cases[] = {{8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}};
  const auto grey = [](int, int) { return Color4B{90, 90, 90, 255}; };
  for (const Case& c : cases) {
    for (const char* extension : {".png", ".jpg"}) {
      const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + extension;
      SCOPED_TRACE(name);
      // The view makes this a comparison of text; two char pointers would be compared by address.
      if (std::string_view(extension) == ".png") {
        writePng(dir / name, c.width, c.height, grey);
      } else {
        writeJpeg(dir / name, c.width, c.height, grey);
      }
      LogCapture log;
      const TexturePtr texture = loadImageFile(dir / name, name);
      EXPECT_EQ(texture != nullptr, c.loads);
      if (texture) {
        EXPECT_EQ(texture->width(), c.width);
        EXPECT_EQ(texture->height(), c.height);
      } else {
        EXPECT_TRUE(log.mentions(name) && log.mentions("8192"));
      }
    }
  }
}

// Decoding once held the decoder's picture, a converted copy and the texture's pixels.
TEST(ImageDecoder, DecodingHoldsNoSecondFullSizeCopy) {
  ScratchFolder dir;
  constexpr int kSide = 1024;
  constexpr std::size_t kCopy = std::size_t{kSide} * kSide * 4;
  const auto pattern = [](int x, int y) {
    return Color4B{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255};
  };
  writePng(dir / "big.png", kSide, kSide, pattern);
  writeJpeg(dir / "big.jpg", kSide, kSide, pattern);
  for (const char* name : {"big.png", "big.jpg"}) {
    SCOPED_TRACE(name);
    // A copy is 4 MiB and 6 are allowed: room for the texture and 2 MiB of decoder work, but not
    // for a second copy, which would take 8.
    const int status = statusWithAddressSpaceHeadroom(kCopy + kCopy / 2, [&] {
      const TexturePtr texture = loadImageFile(dir / name, name);
      if (!texture) return 1;
      return texture->pixels().size() == kCopy && texture->width() == kSide ? 0 : 2;
    });
    EXPECT_TRUE(exitedWithZero(status));
  }
}

// A CMYK JPEG (Adobe's inverted channels, as libjpeg marks them) of one colour.
std::vector<std::uint8_t> cmykJpeg(int width, int height, std::array<std::uint8_t, 4> inverted) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error handler has to be set before the create call, which may already report through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Given a null buffer, libjpeg allocates the output itself and grows it as needed; the caller
  // owns it and frees it below.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  // Set before jpeg_set_defaults, which picks the file's colour space from it.
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), inverted.begin(), inverted.end());
  // next_scanline is moved on by the write call, which is what ends the loop. One row serves the
  // whole picture, since it has a single colour.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied only after finishing, which writes the last bytes and sets the final size.
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST(ImageDecoder, ACmykJpegComesOutAsRgb) {
  // Red, stored inverted: C=0 M=255 Y=255 K=0.
  const auto bytes = cmykJpeg(16, 8, {255, 0, 0, 255});
  ASSERT_EQ(bytes[0], 0xFF);
  const TexturePtr texture = decodeImage(bytes, "cmyk.jpg");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 16);
  EXPECT_EQ(texture->height(), 8);
  const Color4B got = pixelAt(texture->pixels(), 16, 5, 3);
  // JPEG loses a little, so 12 steps are allowed per colour, while alpha is not stored and must be
  // exactly opaque. A decoder that missed the inversion would read full cyan and full black, and
  // red would be near 0.
  EXPECT_NEAR(got.r, 255, 12);
  EXPECT_NEAR(got.g, 0, 12);
  EXPECT_NEAR(got.b, 0, 12);
  EXPECT_EQ(got.a, 255);
}

TEST(ImageDecoder, PngDecodesToExactRgbaTopRowFirst) {
  ScratchFolder dir;
  writePng(dir / "q.png", 8, 6, quadrants);
  const TexturePtr texture = loadImageFile(dir / "q.png", "q.png");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->key(), "q.png");
  EXPECT_EQ(texture->width(), 8);
  EXPECT_EQ(texture->height(), 6);
  ASSERT_EQ(texture->pixels().size(), 8u * 6u * 4u);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      // PNG is lossless, so the match is exact, including the colour under alpha 0.
      EXPECT_EQ(pixelAt(texture->pixels(), 8, x, y), quadrants(x, y)) << x << "," << y;
    }
  }
}

TEST(ImageDecoder, JpegDecodesToOpaqueNearlyTheSameColours) {
  ScratchFolder dir;
  auto halves = [](int x, int) {
    return x < 16 ? Color4B{200, 40, 40, 255} : Color4B{40, 40, 200, 255};
  };
  writeJpeg(dir / "h.jpg", 32, 16, halves);
  const TexturePtr texture = loadImageFile(dir / "h.jpg", "h.jpg");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 32);
  EXPECT_EQ(texture->height(), 16);
  // Both probes lie 12 pixels from the seam at x 16, where lossy coding can blend the two colours.
  for (const auto& [x, y] : {std::pair{4, 8}, std::pair{28, 8}}) {
    const Color4B got = pixelAt(texture->pixels(), 32, x, y);
    const Color4B want = halves(x, y);
    EXPECT_NEAR(got.r, want.r, 12);
    EXPECT_NEAR(got.g, want.g, 12);
    EXPECT_NEAR(got.b, want.b, 12);
    EXPECT_EQ(got.a, 255);
  }
}

TEST(ImageDecoder, BadBytesGiveNullAndALogLineNamingThePicture) {
  ScratchFolder dir;
  // The count of 16 keeps the zero bytes: 8 of signature, 4 of length and 4 of type. The file
  // breaks off where the header's data should start.
  writeText(dir / "truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  writeText(dir / "text.png", "not a picture at all");
  for (const char* name : {"truncated.png", "text.png"}) {
    // One capture per file, so a line about the first cannot pass for one about the second.
    LogCapture log;
    EXPECT_EQ(loadImageFile(dir / name, name), nullptr);
    EXPECT_TRUE(log.mentions(name)) << name;
  }
  LogCapture log;
  EXPECT_EQ(decodeImage({}, "empty.png"), nullptr);
  EXPECT_EQ(loadImageFile(dir / "absent.png", "absent.png"), nullptr);
  EXPECT_TRUE(log.mentions("empty.png"));
  EXPECT_TRUE(log.mentions("absent.png"));
}

TEST(ImageDecoder, TheTextureCacheLoadsPicturesThroughTheResourcePaths) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images/background");
  writePng(data / "Images/background/bg.png", 4, 2, [](int, int) { return Color4B{1, 2, 3, 255}; });
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});
  Engine engine;
  installImageLoader(engine.textureCache(), paths);

  const TexturePtr bg = engine.textureCache().addImage("background/bg.png");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->width(), 4);
  EXPECT_EQ(pixelAt(bg->pixels(), 4, 3, 1), (Color4B{1, 2, 3, 255}));
  // The same pointer, not just an equal picture: the second request must be answered from the
  // cache.
  EXPECT_EQ(engine.textureCache().addImage("background/bg.png"), bg);

  LogCapture log;
  EXPECT_EQ(engine.textureCache().addImage("background/none.png"), nullptr);
  EXPECT_TRUE(log.mentions("background/none.png"));
}

TEST(ImageDecoder, CachedPicturesDecodeWhenFirstDrawnAndComeOutTheSame) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images");
  writePng(data / "Images/q.png", 8, 6, quadrants);
  writeJpeg(data / "Images/h.jpg", 32, 16, [](int x, int) {
    // The last column gives 31 * 8 = 248, so the ramp stays within a byte.
    return Color4B{static_cast<std::uint8_t>(x * 8), 90, 200, 255};
  });
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});
  Engine engine;
  installImageLoader(engine.textureCache(), paths);

  for (const char* name : {"q.png", "h.jpg"}) {
    SCOPED_TRACE(name);
    const TexturePtr lazy = engine.textureCache().addImage(name);
    ASSERT_TRUE(lazy);
    EXPECT_FALSE(lazy->isDecoded());
    // Loaded directly, past the cache, as the yardstick for size and pixels.
    const TexturePtr eager = loadImageFile(data / "Images" / name, name);
    ASSERT_TRUE(eager);
    // The size is known from the header alone.
    EXPECT_EQ(lazy->width(), eager->width());
    EXPECT_EQ(lazy->height(), eager->height());
    EXPECT_FALSE(lazy->isDecoded());
    // Asking for the pixels triggers the decoding. Both textures come from the same file, so even
    // the JPEG must match byte for byte.
    EXPECT_EQ(lazy->pixels(), eager->pixels());
    EXPECT_TRUE(lazy->isDecoded());
  }
}

TEST(ImageDecoder, APictureDamagedPastItsHeaderLoadsButDrawsNothing) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images");
  writePng(data / "Images/full.png", 64, 64, quadrants);
  std::string error;
  std::string bytes = *readWholeFile(data / "Images/full.png", error);
  bytes.resize(bytes.size() / 2);  // the header survives, the pixel data does not
  writeText(data / "Images/cut.png", bytes);
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});
  Engine engine;
  installImageLoader(engine.textureCache(), paths);

  const TexturePtr cut = engine.textureCache().addImage("cut.png");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width(), 64);
  // Starts after addImage, so the line it finds comes from the failed decode and not from loading.
  LogCapture log;
  EXPECT_FALSE(cut->hasPixels());
  EXPECT_TRUE(log.mentions("cut.png"));
  // Asked again, it is not decoded again.
  LogCapture again;
  EXPECT_FALSE(cut->hasPixels());
  // The failure is remembered; without that a broken picture would be decoded and logged again
  // whenever it is asked for.
  EXPECT_FALSE(again.mentions("cut.png"));
}

TEST(ImageDecoder, AHugeDeclaredSizeIsRefusedBeforeLoadingWhenFirstDrawnToo) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images");
  writeText(data / "Images/huge.png", pngHeaderClaiming(60000, 60000));
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});
  Engine engine;
  installImageLoader(engine.textureCache(), paths);
  LogCapture log;
  // Unlike a picture cut off in its pixel data, this one is turned down by addImage itself: the
  // claimed size stands in the header, so no texture is left that could try to decode it later.
  EXPECT_EQ(engine.textureCache().addImage("huge.png"), nullptr);
  EXPECT_TRUE(log.mentions("8192"));
}
