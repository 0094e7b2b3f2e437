/*
 * Checks the form of the date texts, the clock they follow and their encryption into digits, with
 * protocol::encryptDate as the reference. The encrypting function both returns its text and writes
 * it to the caller's string, and the last tests show when that string is left untouched.
 */
#include "server/TimeEncrypter.h"

#include <ctime>
#include <regex>

#include <gtest/gtest.h>

#include "protocol/Protocol.h"

namespace {

TEST(TimeEncrypter, DatesHaveTheServersForm) {
  const std::int64_t at = 1'700'000'000;
  const std::string date = TimeEncrypter::currentDateAt(at);
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << date;
  // An ordinary local time: the correction is 0.
  EXPECT_EQ(TimeEncrypter::encBaseDateAt(at), date + " 0");
}

TEST(TimeEncrypter, TheDatesFollowTheEnginesClockOrTheSystemsWithoutOne) {
  std::string out = "old";
  EXPECT_EQ(TimeEncrypter::GetCurrentDate(out), out);
  // The second may change between the two clock readings, so the next one is accepted as well.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_TRUE(out == TimeEncrypter::currentDateAt(now) ||
              out == TimeEncrypter::currentDateAt(now + 1));
  EXPECT_EQ(TimeEncrypter::GetEncBaseDate(out).substr(0, 19), out.substr(0, 19));
}

TEST(TimeEncrypter, EncryptsTwoDigitsPerAcceptedCharacter) {
  std::string out;
  const std::string date = "2024-05-01 09:03:07 0";
  EXPECT_EQ(TimeEncrypter::GetEncryptDate(date.c_str(), out), protocol::encryptDate(date));
  // The date has 21 characters, so 42 digits are expected.
  EXPECT_EQ(out.size(), 2 * date.size()) << "a date text is accepted whole";
  // The whole alphabet, each position its own two digits.
  TimeEncrypter::GetEncryptDate(std::string(protocol::kCode01).c_str(), out);
  // Joining kCode02 in order works because the character at position i of kCode01 is encoded by
  // entry i.
  std::string expected;
  for (auto code : protocol::kCode02) expected += code;
  EXPECT_EQ(out, expected);
}

TEST(TimeEncrypter, SkipsCharactersOutsideTheAlphabet) {
  std::string out;
  TimeEncrypter::GetEncryptDate("aB1", out);
  EXPECT_EQ(out, protocol::encryptDate("a1"));
  TimeEncrypter::GetEncryptDate("ÄB_", out);
  // Text was given but none of it was accepted, so the output is emptied, unlike for an empty or
  // null text.
  EXPECT_EQ(out, "");
}

TEST(TimeEncrypter, LeavesTheOutputAloneForNoText) {
  std::string out = "kept";
  EXPECT_EQ(TimeEncrypter::GetEncryptDate("", out), "");
  EXPECT_EQ(TimeEncrypter::GetEncryptDate(nullptr, out), "");
  EXPECT_EQ(out, "kept");
}

}  // namespace
