/*
 * Splits UTF-8 bytes into code points with their byte ranges. The ranges follow each other without
 * gaps, so a caller can cut the original text at any character's offset, even when some bytes are
 * malformed.
 */
#include "engine/text/Utf8.h"

namespace engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

std::vector<Utf8Char> decodeUtf8(std::string_view text) {
  std::vector<Utf8Char> chars;
  chars.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
      minimum = 0x10000;
    }
    // The length check comes first because the loop reads the following bytes. A lead byte that
    // matches no pattern leaves length at 0 and fails here too.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      valid = isContinuation(byte);
      // Each following byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
      cp = (cp << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!valid) {
      // Skipping just one byte lets decoding resume at the next good character: E3 81 41 gives two
      // replacements, then "A".
      chars.push_back({kReplacement, i, 1});
      ++i;
      continue;
    }
    chars.push_back({cp, i, length});
    i += length;
  }
  return chars;
}

}  // namespace engine
