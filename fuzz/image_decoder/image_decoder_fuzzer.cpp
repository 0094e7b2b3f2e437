// The picture loader on arbitrary bytes: a PNG or JPEG decoded, anything else refused.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/media/ImageDecoder.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const engine::TexturePtr texture = engine::decodeImage(std::span(data, size), "fuzz.png");
  if (texture && (texture->width() <= 0 || texture->height() <= 0)) __builtin_trap();
  return 0;
}
