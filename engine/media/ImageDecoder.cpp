/*
 * Turns PNG or JPEG bytes into RGBA textures, choosing the codec by the leading bytes, not by a
 * file name. Both codecs share one shape: read the header, apply the size cap, then either stop
 * there or fill a pixel buffer that is moved, not copied, into the texture. decodeImage runs this
 * once in full. decodeImageWhenDrawn runs it on the header at once and again in full inside a
 * callback held by the texture, which first asks the process-wide hook set by setDecodedPixels.
 * Failures are logged where they are found, so callers just pass on null.
 */
#include "engine/media/ImageDecoder.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "image";

// Larger than any picture of ours; a header claiming more is refused before anything is
// allocated for it.
constexpr unsigned long kMaxSide = 8192;

bool withinCap(unsigned long width, unsigned long height, const std::string& key) {
  // The limit is inclusive: 8192x8192 passes, 8193x1 does not. At the limit an RGBA buffer takes
  // 8192 * 8192 * 4 = 268435456 bytes, which still fits the 32-bit arithmetic of PNG_IMAGE_SIZE.
  if (width <= kMaxSide && height <= kMaxSide) return true;
  log(LogLevel::Error, kTag,
      "'" + key + "' says it is " + std::to_string(width) + "x" + std::to_string(height) +
          " pixels, more than " + std::to_string(kMaxSide) + " per side; not loaded");
  return false;
}

void logUndecodable(const std::string& key, std::string_view why) {
  log(LogLevel::Error, kTag, "cannot decode '" + key + "': " + std::string(why));
}

bool isPng(std::span<const std::uint8_t> bytes) {
  // The length test must come first, because png_sig_cmp reads eight bytes; it returns 0 on a
  // match.
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool isJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// A picture's size, and its pixels unless only the header was read.
struct Decoded {
  // The other fields mean something only when this is true: a refused picture can come back with
  // its size filled in.
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// libpng's simplified reader writes straight into our buffer; any colour type comes out as
// 8-bit RGBA. With `headerOnly` it stops after the size.
Decoded decodePng(std::span<const std::uint8_t> bytes, const std::string& key, bool headerOnly) {
  Decoded out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    logUndecodable(key, image.message);
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  if (!withinCap(image.width, image.height, key)) {
    // A successful begin leaves reader state allocated, so each exit before png_image_finish_read
    // has to free it.
    png_image_free(&image);
    return out;
  }
  if (headerOnly) {
    png_image_free(&image);
    out.ok = true;
    return out;
  }
  // Must be set before the next line, since PNG_IMAGE_SIZE derives the bytes per pixel from the
  // format: a 10x5 picture gives 10 * 5 * 4 = 200.
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // Frees the reader's state whether or not it succeeds.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    logUndecodable(key, image.message);
    out.pixels.clear();
    return out;
  }
  out.ok = true;
  return out;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// to the decode with the message kept.
struct JpegDecode {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf failed{};
  char message[JMSG_LENGTH_MAX]{};
  // Kept here and not as a local of runJpegDecode, so that a jump out of a half-finished decode
  // still leaves the buffer to be freed with this struct.
  std::vector<std::uint8_t> pixels;
  bool tooLarge = false;
  bool headerOnly = false;
};

[[noreturn]] void jpegFailed(j_common_ptr info) {
  auto* decode = reinterpret_cast<JpegDecode*>(info->client_data);
  // The text is formatted before the jump because it is built from the error state in `info`;
  // decodeJpeg logs it afterwards.
  info->err->format_message(info, decode->message);
  std::longjmp(decode->failed, 1);
}

// Warnings about damaged data: the picture is still shown as far as it decodes.
void jpegQuiet(j_common_ptr) {}

// Four-channel JPEGs come out as CMYK; Adobe's writers store the channels inverted.
void cmykToRgbaInPlace(std::vector<std::uint8_t>& pixels, bool inverted) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    unsigned c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
    // Inverted data already holds 255 minus the ink, which is the form the product below needs;
    // plain data is flipped to it first. For plain c = 55 and k = 127 that gives 200 and 128, so
    // red is 200 * 128 / 255 = 100.
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    pixels[i] = static_cast<std::uint8_t>(c * k / 255);
    pixels[i + 1] = static_cast<std::uint8_t>(m * k / 255);
    pixels[i + 2] = static_cast<std::uint8_t>(y * k / 255);
    pixels[i + 3] = 255;
  }
}

// Decodes into `d.pixels`, row by row; false with `d.message` set, or `d.tooLarge`.
// No local here has a destructor, so libjpeg's jump back skips none.
bool runJpegDecode(JpegDecode& d, std::span<const std::uint8_t> bytes, const std::string& key) {
  // The error manager and `client_data` go in before jpeg_create_decompress, which keeps both
  // while it clears the rest of the struct; jpegFailed needs them even if creation itself fails.
  d.info.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = jpegFailed;
  d.errors.output_message = jpegQuiet;
  d.info.client_data = &d;
  // Returns 0 when first called and 1 when jpegFailed jumps back. It has to precede the first
  // libjpeg call that can fail, or the jump would have no valid target.
  if (setjmp(d.failed) != 0) return false;
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.info, TRUE);
  if (!withinCap(d.info.image_width, d.info.image_height, key)) {
    d.tooLarge = true;
    return false;
  }
  if (d.headerOnly) return true;
  // Known only after jpeg_read_header, and the output space must be chosen before
  // jpeg_start_decompress. libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-channel
  // pictures are finished by cmykToRgbaInPlace. Either output has four bytes per pixel, so one
  // buffer size serves both.
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&d.info);
  const std::size_t rowBytes = static_cast<std::size_t>(d.info.output_width) * 4;
  d.pixels.resize(rowBytes * d.info.output_height);
  // jpeg_read_scanlines advances `output_scanline` itself, which both moves `row` down the buffer
  // and ends the loop.
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.pixels.data() + rowBytes * d.info.output_scanline;
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  if (cmyk) cmykToRgbaInPlace(d.pixels, d.info.saw_Adobe_marker);
  return true;
}

Decoded decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& key, bool headerOnly) {
  // On the heap, so the state reached through `client_data` outlives runJpegDecode's frame and can
  // be read after a jump.
  auto decode = std::make_unique<JpegDecode>();
  decode->headerOnly = headerOnly;
  Decoded out;
  out.ok = runJpegDecode(*decode, bytes, key);
  // The output size is set by jpeg_start_decompress, which a header-only run never reaches, so
  // that run takes the size from the header fields.
  out.width = static_cast<int>(headerOnly ? decode->info.image_width : decode->info.output_width);
  out.height =
      static_cast<int>(headerOnly ? decode->info.image_height : decode->info.output_height);
  // Runs on success, failure and header-only alike, since runJpegDecode returns without releasing
  // the decompressor. The sizes are read out before it.
  jpeg_destroy_decompress(&decode->info);
  if (!out.ok) {
    // withinCap has already logged an oversized picture, and `message` is empty in that case.
    if (!decode->tooLarge) logUndecodable(key, decode->message);
    return out;
  }
  out.pixels = std::move(decode->pixels);
  return out;
}

Decoded decode(std::span<const std::uint8_t> bytes, const std::string& key, bool headerOnly) {
  if (bytes.empty()) {
    log(LogLevel::Error, kTag, "'" + key + "' is empty");
    return {};
  }
  if (isPng(bytes)) return decodePng(bytes, key, headerOnly);
  if (isJpeg(bytes)) return decodeJpeg(bytes, key, headerOnly);
  logUndecodable(key, "it is neither a PNG nor a JPEG picture");
  return {};
}

}  // namespace

TexturePtr decodeImage(std::span<const std::uint8_t> bytes, const std::string& key) {
  Decoded d = decode(bytes, key, false);
  if (!d.ok) return nullptr;
  return std::make_shared<Texture2D>(key, d.width, d.height, std::move(d.pixels));
}

namespace {
DecodedPixels& decodedPixels() {
  // Starts as an empty function, which tests false, so decoding stays here until setDecodedPixels
  // is called.
  static DecodedPixels pixels;
  return pixels;
}
}  // namespace

void setDecodedPixels(DecodedPixels pixels) {
  decodedPixels() = std::move(pixels);
}

TexturePtr decodeImageWhenDrawn(std::string bytes, const std::string& key) {
  // Takes the string as an argument instead of holding a span: the bytes are later moved into the
  // callback, and moving a short string changes its address.
  const auto view = [](const std::string& b) {
    return std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
  };
  // Has to run before the callback below is built, because its capture moves `bytes` away.
  const Decoded header = decode(view(bytes), key, true);
  if (!header.ok) return nullptr;
  return std::make_shared<Texture2D>(
      key, header.width, header.height,
      [bytes = std::move(bytes), key, view, header]() -> std::vector<std::uint8_t> {
        // Looked up at each request, not when the texture is made, so a hook installed later also
        // serves textures that already exist.
        if (const DecodedPixels& decoded = decodedPixels()) {
          std::vector<std::uint8_t> pixels = decoded(key, header.width, header.height);
          if (!pixels.empty()) return pixels;
        }
        Decoded d = decode(view(bytes), key, false);
        if (!d.ok) return {};
        // The texture was created with the header's size, so pixels of another size would not
        // match its dimensions.
        if (d.width != header.width || d.height != header.height) {
          logUndecodable(key, "its size differs from the one its header gave");
          return {};
        }
        // The explicit move is needed because a member of a local is not moved implicitly on
        // return; without it the whole buffer would be copied.
        return std::move(d.pixels);
      });
}

TexturePtr loadImageFile(const std::filesystem::path& file, const std::string& key) {
  std::string error;
  const auto bytes = readWholeFile(file, error);
  if (!bytes) {
    log(LogLevel::Error, kTag, "cannot read '" + file.string() + "': " + error);
    return nullptr;
  }
  // Decodes in full straight away, so the file's bytes can go when this returns, unlike the loader
  // below, whose textures keep them.
  return decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                     key);
}

void installImageLoader(TextureCache& cache, ResourcePaths paths) {
  cache.setLoader([paths = std::move(paths)](const std::string& name) -> TexturePtr {
    const auto file = paths.fullPath(name);
    // No log line is written here for a name that `paths` cannot resolve; the caller just gets
    // null.
    if (file.empty()) return nullptr;
    std::string error;
    auto bytes = readWholeFile(file, error);
    if (!bytes) {
      log(LogLevel::Error, kTag, "cannot read '" + file.string() + "': " + error);
      return nullptr;
    }
    // The compressed bytes move into the texture's callback, so the file is not read again when
    // the pixels are asked for. The requested name, not the resolved path, becomes the key.
    return decodeImageWhenDrawn(std::move(*bytes), name);
  });
}

}  // namespace engine
