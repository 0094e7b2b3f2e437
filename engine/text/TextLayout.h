#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/Font.h"
#include "engine/text/TextAlignment.h"

namespace engine {

struct TextLine {
  std::string text;
  int width = 0;  // as rendered, in pixels
};

// A text broken into lines for one font.
struct TextLayout {
  std::vector<TextLine> lines;
  int lineSkip = 0;
  int lineHeight = 0;
  int width = 0;  // the widest line

  int height() const { return static_cast<int>(lines.size()) * lineSkip; }
};

// Breaks `text` at each line break in it ("\n"; "\r" is dropped) and, when `maxWidth` is above
// zero, wherever the next character would pass that width: Japanese text may break between any
// two characters, except inside a run of Latin letters and digits (with a leading "#"), before a
// closing mark (、。」 small kana ...) and after an opening one. A run too long for a line is cut
// where the line fills; a character wider than the width on its own still gets a line.
TextLayout layoutText(Font& font, std::string_view text, float maxWidth);

// The layout drawn into a `width` x `height` canvas as white RGBA with the glyph coverage as
// alpha (top row first); lines outside the canvas are cut off. White lets the node's colour tint
// the text, so a colour change needs no new picture.
std::vector<std::uint8_t> rasterizeText(Font& font, const TextLayout& layout, int width, int height,
                                        TextHAlignment hAlign, TextVAlignment vAlign);
// The same layout drawn `scale` times larger with `font`, the layout's font at that scale: the
// lines stand where the layout puts them, scaled, so the text fills the same box at any size.
std::vector<std::uint8_t> rasterizeText(Font& font, const TextLayout& layout, int width, int height,
                                        TextHAlignment hAlign, TextVAlignment vAlign, float scale);
// The longest start of `text` that, with "…" after it, is at most `maxWidth` wide in `font`.
std::string shortenWithEllipsis(Font& font, std::string_view text, float maxWidth);

}  // namespace engine
