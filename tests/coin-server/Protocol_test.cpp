/*
 * Pins down the protocol's text formats byte by byte: the date substitution, request signatures,
 * the balance record, signed receipts, Base64 and the form body. Most tests compare with literal
 * results or take a composed value apart again, and add malformed input that must be refused with
 * an empty result. The tests share no state; the receipt test reads its key pair from the source
 * tree.
 */
#include "protocol/Protocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string, not an error; the receipt test would then
// fail at signing.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Equal sets show that no character is missing or foreign, and the size of 40 (26 letters, 10
// digits, 4 signs) then rules out repeats.
TEST(Protocol, AlphabetHoldsEachCharacterOnceAndEveryCodeDiffers) {
  const std::string expected = "abcdefghijklmnopqrstuvwxyz0123456789-: +";
  EXPECT_EQ(std::set<char>(protocol::kCode01.begin(), protocol::kCode01.end()),
            std::set<char>(expected.begin(), expected.end()));
  EXPECT_EQ(protocol::kCode01.size(), 40u);
  std::set<std::string_view> codes(protocol::kCode02.begin(), protocol::kCode02.end());
  EXPECT_EQ(codes.size(), 40u);
  for (std::string_view code : codes) {
    ASSERT_EQ(code.size(), 2u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(code[0])) &&
                std::isdigit(static_cast<unsigned char>(code[1])));
  }
}

TEST(Protocol, EncryptDateSubstitutesAcceptedCharactersAndSkipsTheRest) {
  struct Case {
    std::string text, expected;
  };
  // Looks the character up in kCode01 and takes the code at the same index in kCode02. Use it only
  // for characters of the alphabet, as find() gives no valid index for others.
  const auto code = [](char c) {
    return std::string(protocol::kCode02[protocol::kCode01.find(c)]);
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"0", code('0')},
      {"A", ""},  // upper case is outside the alphabet
      {"aZb", code('a') + code('b')},
      {"2024-01-31 23:59:07 0",
       code('2') + code('0') + code('2') + code('4') + code('-') + code('0') + code('1') +
           code('-') + code('3') + code('1') + code(' ') + code('2') + code('3') + code(':') +
           code('5') + code('9') + code(':') + code('0') + code('7') + code(' ') + code('0')},
      {"+1\xe3\x81\x82", code('+') + code('1')},
  };
  for (const Case& c : cases) EXPECT_EQ(protocol::encryptDate(c.text), c.expected) << c.text;
  // 21 accepted characters, two digits each.
  EXPECT_EQ(protocol::encryptDate("2024-01-31 23:59:07 0").size(), 42u);
}

TEST(Protocol, Sha1TextIsLowerCaseHex) {
  EXPECT_EQ(protocol::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The two parts are joined without a separator before hashing.
  EXPECT_EQ(protocol::requestSignature("dev", "10"), protocol::sha1Hex("dev10"));
}

TEST(Protocol, BalanceRecordRoundTripsForEveryEchoLength) {
  // The balance takes eight digits, so 7, 8 and 9 lie around the point where the echo outlasts it.
  // 88 is the length of a receipt signature.
  for (std::size_t length : {0u, 1u, 5u, 7u, 8u, 9u, 40u, 88u}) {
    std::string echo;
    for (std::size_t i = 0; i < length; ++i) echo.push_back(static_cast<char>('a' + i % 26));
    const std::string record = protocol::composeBalanceRecord(echo, 1234, "XYZ");
    // Eight balance digits and three fillers come on top of the echo.
    ASSERT_EQ(record.size(), length + 11);
    EXPECT_EQ(record[0], 'X');
    EXPECT_EQ(record[6], 'Y');
    EXPECT_EQ(record.back(), 'Z');
    const auto split = protocol::splitBalanceRecord(record);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->echo, echo);
    // The balance comes back as zero-padded text, not as a number.
    EXPECT_EQ(split->balance, "00001234");
  }
}

// In the first case the digits run out after h8, so the rest of the echo, ij, follows unbroken
// before the last filler. The filler at 6 falls between c and the digit 3 without disturbing the
// turns.
TEST(Protocol, BalanceRecordInterleavesEchoAndBalance) {
  // fillers at 0, 6 and last; then echo and balance characters by turns, echo first
  EXPECT_EQ(protocol::composeBalanceRecord("abcdefghij", 12345678, "xyz"), "xa1b2cy3d4e5f6g7h8ijz");
  EXPECT_EQ(protocol::composeBalanceRecord("", 99999999, "xyz"), "x99999y999z");
  EXPECT_EQ(protocol::composeBalanceRecord("", 99999999, "xyz").size(), 11u);
}

// Eleven characters are the minimum: three fillers and eight digits, with no echo. Ten are
// refused.
TEST(Protocol, RecordShorterThanThePatternIsRefused) {
  EXPECT_FALSE(protocol::splitBalanceRecord(""));
  EXPECT_FALSE(protocol::splitBalanceRecord("0123456789"));
  // A view into a larger buffer: nothing past its end may be read.
  const std::string buffer = "x12345y678zTAIL";
  const auto exact = protocol::splitBalanceRecord(std::string_view(buffer).substr(0, 11));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->echo, "");
  EXPECT_EQ(exact->balance, "12345678");
  EXPECT_FALSE(protocol::splitBalanceRecord(std::string_view(buffer).substr(0, 10)));
}

TEST(Protocol, ReceiptSignedWithTheDevelopmentKeyVerifiesAndTamperingDoesNot) {
  const std::string priv =
      readFile(LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-private.pem");
  const std::string pub =
      readFile(LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-public.pem");
  // The quotes in the device name check that writing escapes them and reading restores them.
  const protocol::Receipt r{"com.quorvane.lumetide.basicpack", "DESKTOP.1", "2024-01-01 10:00:00",
                            "ab12", "device-\"1\""};
  const std::string text = protocol::writeReceipt(r);
  const auto back = protocol::readReceipt(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->device, "device-\"1\"");
  EXPECT_EQ(back->seqId, "ab12");
  const auto signature = protocol::signReceipt(priv, text);
  ASSERT_TRUE(signature);
  // 64 bytes in Base64: 22 groups of four characters, padding included.
  EXPECT_EQ(signature->size(), 88u);
  EXPECT_TRUE(protocol::verifyReceipt(pub, text, *signature));
  // The signature covers the exact text, so even one added space breaks it.
  EXPECT_FALSE(protocol::verifyReceipt(pub, text + " ", *signature));
  EXPECT_FALSE(protocol::verifyReceipt(pub, text, "zzz"));
  EXPECT_FALSE(protocol::verifyReceipt(priv, text, *signature));  // not a public key
  EXPECT_FALSE(protocol::signReceipt(pub, text));
  // A field of the wrong type and unclosed nesting must both give an empty result instead of an
  // exception.
  EXPECT_FALSE(protocol::readReceipt("{\"product-id\":1}"));
  EXPECT_FALSE(protocol::readReceipt("[[[[[[[[[[[["));
}

TEST(Protocol, Base64RoundTripsAndRefusesBrokenText) {
  // Lengths 0 to 3 cover each padding case. The last value holds a zero byte, hence the explicit
  // length.
  for (std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                            std::string("\0\xff\x10", 3)}) {
    const auto back = protocol::base64Decode(protocol::base64Encode(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
  }
  // First a length that is not a multiple of four, then a character outside the Base64 alphabet.
  EXPECT_FALSE(protocol::base64Decode("abc"));
  EXPECT_FALSE(protocol::base64Decode("ab!d"));
}

TEST(Protocol, FormBodyHasNoClosingDelimiter) {
  // The map sorts its keys, so r-valid comes out last although it is listed first here.
  const std::map<std::string, std::string> form = {
      {"r-valid", "x"}, {"amount", "10"}, {"event", ""}};
  const std::string body = protocol::formBody(form);
  const std::string part = "\r\n--xcc2009\r\nContent-Disposition: form-data; name=\"";
  EXPECT_EQ(body, part + "amount\"\r\nContent-Type: text/plain;charset=utf8\r\n\r\n10" + part +
                      "event\"\r\nContent-Type: text/plain;charset=utf8\r\n\r\n" + part +
                      "r-valid\"\r\nContent-Type: text/plain;charset=utf8\r\n\r\nx");
}

}  // namespace
