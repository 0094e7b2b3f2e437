/*
 * Checks how layoutText splits a string into lines for a given width, and where rasterizeText puts
 * those lines in a picture. Box widths are mostly given in ems, measured from the font itself, so
 * the expected lines do not depend on its pixel sizes. Comparing the joined lines with the input
 * shows that wrapping loses no character.
 */
#include "engine/text/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/FontLibrary.h"

using namespace engine;

namespace {

FontPtr hanaMin(int size) {
  FontPtr font = FontLibrary::shared().font("fonts/HanaMinA.ttf", size);
  // ADD_FAILURE records the failure but does not return, so a null font still reaches the caller;
  // that is why each test asserts the font before using it.
  if (!font) ADD_FAILURE() << "HanaMinA is not installed (fonts-hanazono)";
  return font;
}

std::vector<std::string> texts(const TextLayout& layout) {
  std::vector<std::string> out;
  for (const auto& line : layout.lines) out.push_back(line.text);
  return out;
}

}  // namespace

TEST(TextLayout, BreaksJapaneseBetweenAnyTwoCharactersAndAtLineBreaks) {
  FontPtr font = hanaMin(20);
  ASSERT_TRUE(font);
  const float em = static_cast<float>(font->advance(U'あ'));
  ASSERT_GT(em, 0);
  struct Case {
    std::string text;
    float widthInEms;  // 0: no wrapping
    std::vector<std::string> lines;
  };
  // A line may fill its box exactly: eleven characters at 5 ems give 5, 5 and 1. At 5.5 ems the
  // half left over holds nothing, so ten give 5 and 5. A carriage return before a line break
  // leaves no trace in the lines.
  const Case cases[] = {
      {"あいうえお", 0, {"あいうえお"}},
      {"あいうえおかきくけこ", 5.5f, {"あいうえお", "かきくけこ"}},
      {"あいうえおかきくけこさ", 5, {"あいうえお", "かきくけこ", "さ"}},
      {"あい\nうえ", 0, {"あい", "うえ"}},
      {"あいう\nえおかきくけこ", 4, {"あいう", "えおかき", "くけこ"}},
      {"あい\r\nうえ", 0, {"あい", "うえ"}},
      {"あ\n\nい", 0, {"あ", "", "い"}},
      {"あい\n", 0, {"あい", ""}},
      // A box narrower than one character still shows every character, one per line.
      {"あい", 0.5f, {"あ", "い"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextLayout layout = layoutText(*font, c.text, c.widthInEms * em);
    EXPECT_EQ(texts(layout), c.lines);
    // Left out are width 0, which sets no limit, and the box of half an em, where a single
    // character is already wider than the box.
    if (c.widthInEms >= 1) {
      for (const auto& line : layout.lines) EXPECT_LE(line.width, c.widthInEms * em);
    }
  }
}

TEST(TextLayout, LineWidthsAreTheRenderedWidthsAndHeightCountsEveryLine) {
  FontPtr font = hanaMin(24);
  ASSERT_TRUE(font);
  const TextLayout layout = layoutText(*font, "回復まで\n60:00", 0);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].width, font->measure("回復まで"));
  EXPECT_EQ(layout.lines[1].width, font->measure("60:00"));
  EXPECT_EQ(layout.width, std::max(layout.lines[0].width, layout.lines[1].width));
  EXPECT_EQ(layout.height(), 2 * font->lineSkip());
  // Empty text has height 0, unlike a text ending in a break, which gets an empty last line.
  EXPECT_EQ(layoutText(*font, "", 0).height(), 0);
}

TEST(TextLayout, LatinTextWrapsToo) {
  FontPtr font = hanaMin(20);
  ASSERT_TRUE(font);
  const std::string text = "1000/1000 coin 使用でボーナス発生";
  // The width ends inside "coin", so the text has to wrap near that word. The joined lines must
  // still equal the text, so a space at a wrap stays on one of the lines.
  const float width = static_cast<float>(font->measure("1000/1000 c"));
  const TextLayout layout = layoutText(*font, text, width);
  ASSERT_GE(layout.lines.size(), 2u);
  std::string joined;
  for (const auto& line : layout.lines) {
    EXPECT_LE(line.width, width);
    joined += line.text;
  }
  EXPECT_EQ(joined, text);
}

TEST(TextLayout, HashtagSplitAcrossLines) {
  FontPtr font = hanaMin(20);
  ASSERT_TRUE(font);
  const float em = static_cast<float>(font->advance(U'あ'));
  struct Case {
    std::string text;
    float widthInEms;
    std::vector<std::string> lines;
  };
  // In "あいう#ルメ、かきくけこ" the tag alone would fit on the first line: five kana and the # are no wider
  // than "#ルメ、かき", which does fit. The stop has to stay with the tag, though, and six kana-wide
  // characters and the # exceed 6 ems, so the tag moves down with its stop.
  const Case cases[] = {
      // The tag and a Latin word move to the next line whole.
      {"あいう#Lumetide", 6, {"あいう", "#Lumetide"}},
      {"あいうえ #lume2", 6, {"あいうえ ", "#lume2"}},
      // A tag in kana is a word too; it ends at a space or a stop.
      {"あいうえ #ルメタイド", 6, {"あいうえ ", "#ルメタイド"}},
      {"あいう#ルメ、かきくけこ", 6, {"あいう", "#ルメ、かき", "くけこ"}},
      {"あいうえおEXP", 6, {"あいうえお", "EXP"}},
      // Stops and closing brackets stay on the line before; opening ones go to the next.
      {"あいうえお、かき", 5, {"あいうえ", "お、かき"}},
      {"あいうえお」", 5, {"あいうえ", "お」"}},
      {"あいうえ「お」", 5, {"あいうえ", "「お」"}},
      // A run longer than a line is cut where the line fills.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextLayout layout = layoutText(*font, c.text, c.widthInEms * em);
    // An empty list means the exact cuts are left open; the width limit and the joined text are
    // still checked.
    if (!c.lines.empty()) {
      EXPECT_EQ(texts(layout), c.lines);
    }
    std::string joined;
    for (const auto& line : layout.lines) {
      EXPECT_LE(line.width, c.widthInEms * em);
      joined += line.text;
    }
    EXPECT_EQ(joined, c.text);
  }
}

TEST(TextLayout, RasterizedLinesFollowTheAlignment) {
  FontPtr font = hanaMin(20);
  ASSERT_TRUE(font);
  const TextLayout layout = layoutText(*font, "あい", 0);
  const int w = 200;
  const int h = 100;
  struct Ink {
    // The minimums start huge and the maximums at -1, so the first inked pixel sets all four. A
    // maxX still at -1 means no ink, which is asserted before the positions are compared.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  };
  auto inkOf = [&](TextHAlignment ha, TextVAlignment va) {
    const auto rgba = rasterizeText(*font, layout, w, h, ha, va);
    Ink ink;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>((y * w + x) * 4);
        EXPECT_EQ(rgba[i], 255);  // white everywhere: the node's colour tints it
        if (rgba[i + 3] > 128) {
          ink.minX = std::min(ink.minX, x);
          ink.maxX = std::max(ink.maxX, x);
          ink.minY = std::min(ink.minY, y);
          ink.maxY = std::max(ink.maxY, y);
        }
      }
    }
    return ink;
  };
  const Ink leftTop = inkOf(TextHAlignment::Left, TextVAlignment::Top);
  const Ink centre = inkOf(TextHAlignment::Center, TextVAlignment::Center);
  const Ink rightBottom = inkOf(TextHAlignment::Right, TextVAlignment::Bottom);
  const int lineWidth = layout.lines[0].width;
  ASSERT_GE(leftTop.maxX, 0) << "no ink at all";
  EXPECT_LT(leftTop.minX, 4);
  EXPECT_LT(leftTop.maxX, lineWidth);
  EXPECT_LT(leftTop.maxY, layout.lineSkip);
  EXPECT_NEAR((centre.minX + centre.maxX) / 2.0, w / 2.0, 4);
  EXPECT_NEAR((centre.minY + centre.maxY) / 2.0, h / 2.0, 6);
  EXPECT_GT(rightBottom.maxX, w - 5);
  // A bottom-aligned single line takes up the last lineSkip rows of the picture, so its ink cannot
  // start above them.
  EXPECT_GE(rightBottom.minY, h - layout.lineSkip);
}
