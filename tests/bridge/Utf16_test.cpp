/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions, including malformed input.
 */
#include "bridge/jni/Utf16.h"

#include <gtest/gtest.h>

namespace {

using AppBase::jni::utf16ToUtf8;
using AppBase::jni::utf8ToUtf16;

// Passes the length along with the pointer, so the zero inside "a\0b" does not end the text.
std::string roundTrip(const std::string& text) {
  const std::u16string units = utf8ToUtf16(text);
  return utf16ToUtf8(units.data(), units.size());
}

TEST(Utf16, TextSurvivesTheTripToTheJvmAndBack) {
  const std::string texts[] = {
      "", "abc", "名前を入力", "¥120", "coin 🪙 GET!!", std::string("a\0b", 3)};
  for (const std::string& text : texts) {
    EXPECT_EQ(roundTrip(text), text);
  }
}

TEST(Utf16, CharactersOutsideTheBasicPlaneBecomeSurrogatePairs) {
  // U+1F600 less 0x10000 is 0xF600: the upper ten bits give 0xD83D, the lower ten 0xDE00.
  EXPECT_EQ(utf8ToUtf16("😀"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(utf8ToUtf16("ルミ"), (std::u16string{0x30EB, 0x30DF}));
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  // The literal is split because "b" would otherwise be read as another hex digit of \xFF.
  EXPECT_EQ(utf8ToUtf16("a\xFF"
                        "b"),
            (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(utf8ToUtf16("\xE3\x81"), (std::u16string{0xFFFD, 0xFFFD}));              // cut short
  EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));              // overlong
  EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));  // surrogate
  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00};
  // EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(utf16ToUtf8(lone, 4), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

}  // namespace
