/*
 * Pins how text is measured in columns, how it is split into lines and how a misfit in a text box
 * is worded.
 */
#include "tools/content/TextFit.h"

#include <gtest/gtest.h>

namespace content {
namespace {

struct ColumnCase {
  const char* text;
  double columns;
};

class TextFitColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(TextFitColumns, CountsFullWidthAsOneAndAsciiAsHalf) {
  EXPECT_DOUBLE_EQ(columns(GetParam().text), GetParam().columns) << GetParam().text;
}

// A whole [name] counts as 4 columns, so [name]です is 4 + 2 = 6, while the unclosed [name is five
// half-width characters, 2.5.
INSTANTIATE_TEST_SUITE_P(Texts, TextFitColumns,
                         ::testing::Values(ColumnCase{"", 0}, ColumnCase{"あいう", 3},
                                           ColumnCase{"EXP", 1.5}, ColumnCase{"1.5倍", 2.5},
                                           ColumnCase{"[name]です", 6}, ColumnCase{"ｱｲ", 1},
                                           ColumnCase{"……！", 3}, ColumnCase{"[name", 2.5}));

TEST(TextFit, SplitsAtLineBreaksKeepingEmptyLines) {
  const auto lines = splitLines("一\n\n三");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "三");
}

TEST(TextFit, SaysWhatDoesNotFit) {
  // Holds 3 lines of 5 columns. A last line of 4 columns is refused only when another line stands
  // above it. An empty result means the text fits.
  const TextBox box{3, 5, 3, 2};
  EXPECT_EQ(checkFit("あいう\nえお", box), "");
  EXPECT_EQ(checkFit("あいうえ", box), "") << "one line stays above the button";
  EXPECT_EQ(checkFit("一\n二\n三\n四", box), "has 4 lines; 3 fit");
  EXPECT_EQ(checkFit("あいうえおか", box), "line 1 is 6 columns wide; 5 fit");
  EXPECT_NE(checkFit("あ\nいうえお", box).find("last line is 4 columns"), std::string::npos);
}

}  // namespace
}  // namespace content
