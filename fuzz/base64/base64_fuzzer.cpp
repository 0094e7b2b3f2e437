// Any text decodes without reading or writing out of bounds, into at most three bytes per four
// characters; whatever it decodes to encodes and decodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int length = -1;
  const auto bytes = Base64::DecodeFromBase64(text.c_str(), &length);
  if (!bytes) return 0;
  const std::size_t characters = std::strlen(text.c_str());
  if (length < 0 || static_cast<std::size_t>(length) > characters / 4 * 3 + 2) std::abort();
  const auto decoded = static_cast<std::size_t>(length);
  if (bytes[decoded] != 0) std::abort();
  const auto encoded = Base64::EncodeToBase64(bytes.get(), length);
  if (!encoded) return 0;
  int again = -1;
  const auto back = Base64::DecodeFromBase64(encoded.get(), &again);
  if (!back || again != length || std::memcmp(back.get(), bytes.get(), decoded) != 0) std::abort();
  return 0;
}
