#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/text/Utf8.h"

namespace engine {
namespace {

std::string withoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

bool isWordChar(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         c == U'_';
}

// Marks that never start a line: closing brackets, stops, the long vowel, small kana.
bool opensNoLine(char32_t c) {
  static constexpr std::u32string_view kMarks =
      U"、。，．・：；？！ー」』）］｝〉》】〕…‥ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
      U",.!?:;)]}%";
  return kMarks.find(c) != std::u32string_view::npos;
}

// Marks that never end a line: opening brackets.
bool closesNoLine(char32_t c) {
  static constexpr std::u32string_view kMarks = U"「『（［｛〈《【〔([{";
  return kMarks.find(c) != std::u32string_view::npos;
}

// Whether a line may end between two characters: a run of Latin letters and digits with its
// leading "#" stays whole, as do the marks that cling to their neighbours.
bool mayBreakBetween(char32_t before, char32_t after) {
  if ((isWordChar(before) || before == U'#') && isWordChar(after)) return false;
  return !opensNoLine(after) && !closesNoLine(before);
}

// What may follow a hashtag's "#" as part of it: the services end a tag at a space, a stop or a
// bracket, so a tag in kana is one word as much as one in Latin letters.
bool continuesTag(char32_t c) {
  static constexpr std::u32string_view kEnds =
      U" \t\u3000、。，．・：；？！」』）］｝〉》】〕…‥「『（［｛〈《【〔,.!?:;()[]{}\"'#＃";
  return kEnds.find(c) == std::u32string_view::npos;
}

// For each character, whether it belongs to a hashtag after its first character, so no line
// ends just before it.
std::vector<bool> insideTags(const std::vector<Utf8Char>& chars) {
  std::vector<bool> inside(chars.size(), false);
  bool tag = false;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].codepoint;
    if (tag && continuesTag(c)) {
      inside[i] = true;
    } else {
      tag = c == U'#' || c == U'＃';
    }
  }
  return inside;
}

void wrapParagraph(Font& font, std::string_view paragraph, float maxWidth,
                   std::vector<TextLine>& lines) {
  if (maxWidth <= 0 || paragraph.empty()) {
    lines.push_back({std::string(paragraph), font.measure(paragraph)});
    return;
  }
  const std::vector<Utf8Char> chars = decodeUtf8(paragraph);
  const std::vector<bool> inTag = insideTags(chars);
  auto mayEndBefore = [&](std::size_t i) {
    return !inTag[i] && mayBreakBetween(chars[i - 1].codepoint, chars[i].codepoint);
  };
  auto slice = [&](std::size_t from, std::size_t to) {
    const std::size_t begin = chars[from].offset;
    const std::size_t end = to < chars.size() ? chars[to].offset : paragraph.size();
    return paragraph.substr(begin, end - begin);
  };
  std::size_t start = 0;
  while (start < chars.size()) {
    // Fill by cached advances, then check against the shaped width and give back characters
    // while the line is too wide (kerning can make the sum of advances an underestimate).
    std::size_t end = start;
    float pen = 0;
    while (end < chars.size()) {
      const int advance = font.advance(chars[end].codepoint);
      if (end > start && pen + static_cast<float>(advance) > maxWidth) break;
      pen += static_cast<float>(advance);
      ++end;
    }
    int width = font.measure(slice(start, end));
    while (end - start > 1 && static_cast<float>(width) > maxWidth) {
      --end;
      width = font.measure(slice(start, end));
    }
    // Back to the last place a line may end; a run longer than the line is cut where it fills.
    if (end < chars.size()) {
      std::size_t allowed = end;
      while (allowed > start + 1 && !mayEndBefore(allowed)) --allowed;
      if (allowed > start + 1 || mayEndBefore(allowed)) {
        if (allowed != end) width = font.measure(slice(start, allowed));
        end = allowed;
      }
    }
    lines.push_back({std::string(slice(start, end)), width});
    start = end;
  }
}

}  // namespace

TextLayout layoutText(Font& font, std::string_view text, float maxWidth) {
  TextLayout layout;
  layout.lineSkip = font.lineSkip();
  layout.lineHeight = font.lineHeight();
  if (text.empty()) return layout;
  const std::string clean = withoutCarriageReturns(text);
  std::string_view rest(clean);
  for (;;) {
    const std::size_t brk = rest.find('\n');
    wrapParagraph(font, rest.substr(0, brk), maxWidth, layout.lines);
    if (brk == std::string_view::npos) break;
    rest.remove_prefix(brk + 1);
  }
  for (const TextLine& line : layout.lines) layout.width = std::max(layout.width, line.width);
  return layout;
}

std::vector<std::uint8_t> rasterizeText(Font& font, const TextLayout& layout, int width, int height,
                                        TextHAlignment hAlign, TextVAlignment vAlign) {
  return rasterizeText(font, layout, width, height, hAlign, vAlign, 1.0f);
}

std::vector<std::uint8_t> rasterizeText(Font& font, const TextLayout& layout, int width, int height,
                                        TextHAlignment hAlign, TextVAlignment vAlign, float scale) {
  if (width <= 0 || height <= 0) return {};
  std::vector<std::uint8_t> rgba(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;

  // Where the layout's lines stand, in its own units, then scaled to the canvas.
  const int boxHeight =
      scale == 1.0f ? height : static_cast<int>(std::lround(static_cast<float>(height) / scale));
  int top = 0;
  if (vAlign == TextVAlignment::Center) top = (boxHeight - layout.height()) / 2;
  if (vAlign == TextVAlignment::Bottom) top = boxHeight - layout.height();
  const int lineHeight = font.lineHeight();

  for (std::size_t n = 0; n < layout.lines.size(); ++n) {
    const TextLine& line = layout.lines[n];
    const int y0 = static_cast<int>(
        std::lround(static_cast<float>(top + static_cast<int>(n) * layout.lineSkip) * scale));
    if (line.text.empty() || y0 >= height || y0 + lineHeight <= 0) continue;
    const Font::LineImage image = font.renderLine(line.text);
    int x0 = 0;
    if (hAlign == TextHAlignment::Center) x0 = (width - image.width) / 2;
    if (hAlign == TextHAlignment::Right) x0 = width - image.width;
    for (int y = std::max(0, -y0); y < image.height && y0 + y < height; ++y) {
      const std::uint8_t* src = image.coverage.data() +
                                static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
      std::uint8_t* dst =
          rgba.data() + (static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width)) * 4;
      for (int x = std::max(0, -x0); x < image.width && x0 + x < width; ++x) {
        // Lines may overlap by a pixel or two (tall glyphs): keep the stronger coverage.
        std::uint8_t& alpha = dst[static_cast<std::size_t>(x0 + x) * 4 + 3];
        alpha = std::max(alpha, src[x]);
      }
    }
  }
  return rgba;
}

std::string shortenWithEllipsis(Font& font, std::string_view text, float maxWidth) {
  static constexpr std::string_view kEllipsis = "\u2026";
  const float room = maxWidth - static_cast<float>(font.measure(kEllipsis));
  std::size_t keep = 0;
  long pen = 0;
  for (const Utf8Char& c : decodeUtf8(text)) {
    pen += font.advance(c.codepoint);
    if (static_cast<float>(pen) > room) break;
    keep = c.offset + c.length;
  }
  return std::string(text.substr(0, keep)) + std::string(kEllipsis);
}

}  // namespace engine
