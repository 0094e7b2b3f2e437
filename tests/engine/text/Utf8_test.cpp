/*
 * Checks decodeUtf8 from two sides: well-formed text must give each character's code point and
 * first byte, and malformed bytes must come out one by one as U+FFFD. The tests walk the result by
 * index, so they assert its size first to keep the indexing in range.
 */
#include "engine/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::decodeUtf8;

TEST(Utf8, DecodesCharactersWithTheirByteOffsets) {
  struct Case {
    std::string text;
    std::vector<char32_t> codepoints;
    std::vector<std::size_t> offsets;
  };
  // Offsets grow by the encoded length: in the fourth text a takes 1 byte, é 2 and 回 3, so the
  // characters start at 0, 1, 3 and 6.
  const Case cases[] = {
      {"", {}, {}},
      {"ab", {U'a', U'b'}, {0, 1}},
      {"あい", {U'あ', U'い'}, {0, 3}},
      {"aé回🍙", {U'a', U'é', U'回', U'🍙'}, {0, 1, 3, 6}},
      {"１\n２", {U'１', U'\n', U'２'}, {0, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto chars = decodeUtf8(c.text);
    ASSERT_EQ(chars.size(), c.codepoints.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
      EXPECT_EQ(chars[i].codepoint, c.codepoints[i]);
      EXPECT_EQ(chars[i].offset, c.offsets[i]);
    }
  }
}

TEST(Utf8, MalformedBytesBecomeReplacementCharactersOfOneByte) {
  const std::string cases[] = {
      "\xFF",          // never valid
      "\xE3\x81",      // cut off
      "\xC0\xAF",      // overlong '/'
      "\xED\xA0\x80",  // a surrogate
      "\x80",          // a lone continuation byte
  };
  for (const std::string& text : cases) {
    const auto chars = decodeUtf8(text);
    // A broken sequence is not merged into one character: the two bytes E3 81 give two entries, at
    // offsets 0 and 1.
    ASSERT_EQ(chars.size(), text.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
      EXPECT_EQ(chars[i].codepoint, U'\uFFFD');
      EXPECT_EQ(chars[i].offset, i);
      EXPECT_EQ(chars[i].length, 1u);
    }
  }
  // Text after a broken byte still reads.
  const auto chars = decodeUtf8("\xFFあ");
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[1].codepoint, U'あ');
}
