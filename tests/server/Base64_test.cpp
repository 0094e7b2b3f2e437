/*
 * Pins down the Base64 decoder and encoder with tables of edge cases, then compares both with
 * libcrypto on random bytes. The two helpers wrap the raw buffers in std::string, so the tests
 * compare length and content at once, and a null buffer turns into the text "<null>".
 */
#include "server/Base64.h"

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string decode(const char* text) {
  int length = -1;
  const auto bytes = Base64::DecodeFromBase64(text, &length);
  EXPECT_NE(bytes, nullptr);
  if (!bytes) return "<null>";
  // Reads one element past the reported length, so the decoder has to allocate length + 1 bytes
  // even for empty output.
  EXPECT_EQ(bytes[static_cast<std::size_t>(length)], 0) << "a NUL follows the bytes";
  return std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<std::size_t>(length));
}

std::string encode(const std::string& bytes) {
  const auto text = Base64::EncodeToBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()));
  return text ? text.get() : "<null>";
}

struct DecodeCase {
  const char* text;
  std::string bytes;
};

TEST(Base64, DecodesItsEdgeCases) {
  // Worked example for "T=x=": T is 19 and x is 49, so the byte is (19 << 2) | (49 >> 4) = 76 + 3
  // = 79, the letter O.
  const DecodeCase cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWE", "Ma"},  // missing padding
      {"TQ", "M"},
      {"T", ""},
      {"T=", ""},  // a single character and "=": nothing
      {"TW Fu\r\nTW\tE=", "ManMa"},
      {" \f\nTWFu\n", "Man"},
      {"TWFu*TWFu", "Man"},                           // outside the alphabet: the end
      {"TWFu\vTWFu", "Man"},                          // a vertical tab is not a blank here
      {"TQ==TWFu", std::string("M\x04\xd6\x16", 4)},  // inner padding is skipped: one group
      {"T==Q", ""},   // "=" after a group's first character ends the decoding ...
      {"T=x=", "O"},  // ... unless the character after the next one is "=" too
      {"T=======", ""},
      {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.text), c.bytes) << "\"" << c.text << "\"";
  }
}

TEST(Base64, DecodesNullAsNothing) {
  // Starts at -1 so that the 0 below proves the decoder wrote it.
  int length = -1;
  const auto bytes = Base64::DecodeFromBase64(nullptr, &length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(length, 0);
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("M"), "TQ==");
  EXPECT_EQ(encode("Ma"), "TWE=");
  EXPECT_EQ(encode("Man"), "TWFu");
  EXPECT_EQ(encode(std::string("\0\xff", 2)), "AP8=");
  EXPECT_EQ(Base64::EncodeToBase64(nullptr, -1), nullptr);
}

TEST(Base64, RoundTripsRandomBytesLikeLibcrypto) {
  std::mt19937 dice(20240501);
  // Sizes 0 to 299 reach all three remainders modulo 3, hence each kind of padding.
  for (int size = 0; size < 300; ++size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (char& b : bytes) b = static_cast<char>(dice());
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // appends: 4 bytes need 4 * 2 + 1 = 9.
    std::vector<unsigned char> theirs(4 * ((bytes.size() + 2) / 3) + 1);
    EVP_EncodeBlock(theirs.data(), reinterpret_cast<const unsigned char*>(bytes.data()), size);
    const std::string libcrypto(reinterpret_cast<const char*>(theirs.data()));
    ASSERT_EQ(encode(bytes), libcrypto) << size << " bytes";
    ASSERT_EQ(decode(libcrypto.c_str()), bytes) << size << " bytes";
  }
}

}  // namespace
