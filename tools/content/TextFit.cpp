/*
 * Measures text in columns and tells in words the first way it overflows a box. checkFit cuts the
 * text with splitLines and measures the lines with columns, which decodes UTF-8 one code point at
 * a time. Widths are sums of halves and whole numbers, which a double holds exactly, so the
 * comparisons with the limits need no tolerance.
 */
#include "tools/content/TextFit.h"

#include <cstdint>
#include <cstdio>

namespace content {
namespace {

constexpr std::string_view kNamePlaceholder = "[name]";
constexpr double kNameColumns = 4.0;

// Decodes one UTF-8 sequence at `i`, advancing it; malformed bytes count as one code point.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra = b0 < 0x80           ? 0
              : (b0 >> 5) == 0x6  ? 1
              : (b0 >> 4) == 0xE  ? 2
              : (b0 >> 3) == 0x1E ? 3
                                  : 0;
  // A sequence cut off by the end of the text is taken as a single byte, so the loop below never
  // reads past the end.
  if (i + static_cast<std::size_t>(extra) >= s.size()) extra = 0;
  std::uint32_t cp = extra == 0   ? b0
                     : extra == 1 ? (b0 & 0x1Fu)
                     : extra == 2 ? (b0 & 0x0Fu)
                                  : (b0 & 0x07u);
  for (int k = 1; k <= extra; ++k) {
    // Each following byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3Fu);
  }
  i += 1 + static_cast<std::size_t>(extra);
  return cp;
}

bool isHalfWidth(std::uint32_t cp) {
  return cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
}

std::string formatColumns(double c) {
  if (c == static_cast<int>(c)) return std::to_string(static_cast<int>(c));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", c);
  return buf;
}

}  // namespace

double columns(std::string_view line) {
  double total = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    // Tested before decoding, or the six ASCII characters would add up to 3 columns instead of 4.
    if (line.substr(i, kNamePlaceholder.size()) == kNamePlaceholder) {
      total += kNameColumns;
      i += kNamePlaceholder.size();
      continue;
    }
    total += isHalfWidth(nextCodePoint(line, i)) ? 0.5 : 1.0;
  }
  return total;
}

// The views point into `text`, which must outlive them. There is always at least one line: empty
// text gives one empty line, and "a\n" gives two.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    lines.push_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string checkFit(std::string_view text, const TextBox& box) {
  const auto lines = splitLines(text);
  if (static_cast<int>(lines.size()) > box.maxLines) {
    return "has " + std::to_string(lines.size()) + " lines; " + std::to_string(box.maxLines) +
           " fit";
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const double w = columns(lines[k]);
    if (w > box.maxColumns) {
      return "line " + std::to_string(k + 1) + " is " + formatColumns(w) + " columns wide; " +
             formatColumns(box.maxColumns) + " fit";
    }
  }
  // With lastLineFrom 3 and lastLineColumns 10, a last line of 12 columns passes in a two-line
  // text but not in a three-line one.
  if (box.lastLineColumns > 0 && static_cast<int>(lines.size()) >= box.lastLineFrom &&
      columns(lines.back()) > box.lastLineColumns) {
    return "its last line is " + formatColumns(columns(lines.back())) +
           " columns wide and runs under the button; keep it to " +
           formatColumns(box.lastLineColumns);
  }
  return {};
}

}  // namespace content
