/*
 * Checks the purchase record and the two ways it is filled: from a result code and from the host's
 * map of texts. Map reading overwrites only fields whose keys are present and turns number texts
 * into ints by their leading digits, so defaults, copies, key order and number limits are pinned
 * here.
 */
#include "bridge/IapPayload.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using AppBase::IapPayload;

TEST(IapPayload, ANewRecordHasZeroNumbersEmptyTextsAndPriceValZero) {
  const IapPayload record;
  EXPECT_EQ(record.Result, 0);
  EXPECT_EQ(record.Type, 0);
  EXPECT_EQ(record.PriceVal, "0");
  EXPECT_TRUE(record.ProductId.empty() && record.Name.empty() && record.Error.empty());
}

TEST(IapPayload, AReportRecordStartsWithTheCodeAndEveryTextEmpty) {
  const IapPayload record = IapPayload::forReport(3);
  EXPECT_EQ(record.Result, 3);
  EXPECT_EQ(record.Type, 0);
  // PriceVal differs between the two starts: "0" in a new record, empty in a report record.
  EXPECT_EQ(record.PriceVal, "");
}

TEST(IapPayload, BothCopyFormsCopyEveryField) {
  IapPayload original;
  AppBase::readPayloadMap({{"Result", "2"},
                           {"Type", "9"},
                           {"ProductId", "p"},
                           {"Name", "n"},
                           {"Price", "¥120"},
                           {"PriceVal", "120"},
                           {"Currency", "JPY"},
                           {"SeqId", "s"},
                           {"TransId", "t"},
                           {"Date", "d"},
                           {"Receipt", "r"},
                           {"Verifire", "v"},
                           {"Error", "zzz"}},
                          original);
  // Guards the comparisons below: if the map had not been read, equal default records would prove
  // nothing.
  ASSERT_EQ(original.Verifire, "v");
  EXPECT_EQ(IapPayload(original), original);
  EXPECT_EQ(IapPayload(&original), original);
  // Copying from a null pointer gives a default record, with PriceVal "0".
  EXPECT_EQ(IapPayload(static_cast<const IapPayload*>(nullptr)), IapPayload());
}

TEST(IapPayload, ReadingAMapFillsOnlyTheKeysItHas) {
  IapPayload record;
  // Set beforehand to values the map has no keys for, so an overwrite with a default would show.
  record.Name = "kept";
  record.Type = 4;
  AppBase::readPayloadMap({{"ProductId", "com.quorvane.lumetide.megapack"},
                           {"Result", "2"},
                           {"Verifire", "sig"},
                           {"Unknown", "ignored"}},
                          record);
  EXPECT_EQ(record.ProductId, "com.quorvane.lumetide.megapack");
  EXPECT_EQ(record.Result, 2);
  EXPECT_EQ(record.Verifire, "sig");
  EXPECT_EQ(record.Name, "kept");
  EXPECT_EQ(record.Type, 4);
}

TEST(IapPayload, TheMapIsAskedForEveryKeyInOrder) {
  std::vector<std::string> asked;
  IapPayload record;
  AppBase::readPayloadMap(
      [&](const char* key) -> std::optional<std::string> {
        asked.emplace_back(key);
        // Every key is reported as absent, so the record must stay at its defaults.
        return std::nullopt;
      },
      record);
  // The eleven texts are asked for before the two numbers.
  EXPECT_EQ(asked, (std::vector<std::string>{"ProductId", "Name", "Price", "PriceVal", "Currency",
                                             "SeqId", "TransId", "Date", "Receipt", "Verifire",
                                             "Error", "Result", "Type"}));
  EXPECT_EQ(record, IapPayload());
}

struct NumberCase {
  const char* text;
  int value;
};

class LeadingNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LeadingNumber, ReadsLikeTheHostsDecimalText) {
  EXPECT_EQ(AppBase::parseLeadingInt(GetParam().text), GetParam().value);
}

// Leading blanks and one sign are accepted and reading stops at the first other character, so
// "12abc" gives 12; no digits or a null pointer gives 0, and values beyond int stop at INT_MAX or
// INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingNumber,
    ::testing::Values(NumberCase{"0", 0}, NumberCase{"3", 3}, NumberCase{"  42", 42},
                      NumberCase{"\t-7", -7}, NumberCase{"+5", 5}, NumberCase{"12abc", 12},
                      NumberCase{"abc", 0}, NumberCase{"", 0}, NumberCase{"-", 0},
                      NumberCase{"2147483647", INT_MAX}, NumberCase{"99999999999", INT_MAX},
                      NumberCase{"-2147483648", INT_MIN}, NumberCase{"-99999999999", INT_MIN},
                      NumberCase{nullptr, 0}));

}  // namespace
