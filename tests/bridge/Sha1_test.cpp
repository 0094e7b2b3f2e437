/*
 * Checks the SHA-1 helper against known digests and shows that it hashes the bytes of UTF-8 text.
 */
#include "bridge/Sha1.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha1, KnownDigestsAsLowerCaseHex) {
  EXPECT_EQ(AppBase::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(AppBase::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(AppBase::sha1Hex("The quick brown fox jumps over the lazy dog"),
            "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
}

TEST(Sha1, DigestsTheUtf8BytesOfJapaneseText) {
  // "あ" is E3 81 82 in UTF-8.
  EXPECT_EQ(AppBase::sha1Hex("\xE3\x81\x82"), AppBase::sha1Hex("あ"));
  EXPECT_NE(AppBase::sha1Hex("あ"), AppBase::sha1Hex("い"));
  // A digest has 20 bytes, written as two hex digits each, whatever the input length.
  EXPECT_EQ(AppBase::sha1Hex("あ").size(), 40u);
}

}  // namespace
