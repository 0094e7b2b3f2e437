#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace engine {

// One character of a UTF-8 text and where its bytes start.
struct Utf8Char {
  char32_t codepoint;
  std::size_t offset;
  std::size_t length;
};

// The characters of `text`. A malformed byte sequence reads as U+FFFD covering one byte, so a
// broken text still lays out instead of vanishing.
std::vector<Utf8Char> decodeUtf8(std::string_view text);

}  // namespace engine
