#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace content {

// How much room a text takes in its box, counted in full-width columns: a kana or kanji is one
// column, ASCII and half-width forms are half a column, and the name placeholder "[name]" is
// counted as a typical name of four columns.
double columns(std::string_view line);

// The text cut at its line breaks.
std::vector<std::string_view> splitLines(std::string_view text);

// A text box of a layout: how many lines fit and how wide each may be. `lastLineColumns` is for
// boxes whose bottom-right corner is covered by a button (0 when it is not): a text of at least
// `lastLineFrom` lines reaches down to the button, so its last line must stop short of it.
struct TextBox {
  int maxLines = 1;
  double maxColumns = 16;
  double lastLineColumns = 0;
  int lastLineFrom = 1;
};

// What does not fit, in words ("line 3 is 15 columns wide; 14 fit"), or empty when it fits.
std::string checkFit(std::string_view text, const TextBox& box);

}  // namespace content
