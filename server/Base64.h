#pragma once

#include <memory>

// Standard Base64 (RFC 4648 alphabet, "=" padding) for the purchase flow's saved record and
// the store key. Stateless; any thread.
class Base64 {
 public:
  // The text form of `length` bytes, NUL-terminated; null when memory runs out or `length` is
  // negative.
  static std::unique_ptr<char[]> EncodeToBase64(const unsigned char* bytes, int length);
  // The decoded bytes followed by a NUL byte; `*length` gets their number. Blanks are skipped,
  // a missing final padding is accepted, and decoding ends at the first character outside the
  // alphabet (or at a "=" right after a group's first character, unless the character after
  // the next one is "=" too). Null (and `*length` 0) when memory runs out.
  static std::unique_ptr<unsigned char[]> DecodeFromBase64(const char* text, int* length);
};
