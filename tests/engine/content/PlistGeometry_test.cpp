/*
 * Checks the parsers for geometry written as text, such as "{1,2}", which give an empty optional
 * when the text does not fit the form. Tables pair each text with the expected value, and nullopt
 * marks a text to refuse.
 */
#include "engine/content/PlistGeometry.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(PlistGeometryTest, PointAndSizeTexts) {
  struct Case {
    const char* text;
    std::optional<Vec2> point;
  };
  const Case cases[] = {
      {"{1,2}", Vec2(1, 2)},     {"{ -3.5 , 40 }", Vec2(-3.5f, 40)},
      {"{+1,2e1}", Vec2(1, 20)}, {"  {0,0}  ", Vec2(0, 0)},
      {"{1,2", std::nullopt},    {"1,2", std::nullopt},
      {"{1;2}", std::nullopt},   {"{1,2}x", std::nullopt},
      {"{a,2}", std::nullopt},   {"{+-1,2}", std::nullopt},
      {"{1,2,3}", std::nullopt}, {"", std::nullopt},
  };
  // Blanks around numbers and braces pass, as do a single sign and an exponent (2e1 is 20), but
  // the whole text must match: "{1,2}x" is refused. parseSizeText runs on the same table, so both
  // must accept the same texts.
  for (const Case& c : cases) {
    EXPECT_EQ(parsePointText(c.text), c.point) << c.text;
    const auto size = parseSizeText(c.text);
    EXPECT_EQ(size.has_value(), c.point.has_value()) << c.text;
    if (size && c.point) {
      EXPECT_EQ(*size, Size(c.point->x, c.point->y)) << c.text;
    }
  }
}

TEST(PlistGeometryTest, RectTexts) {
  struct Case {
    const char* text;
    std::optional<Rect> rect;
  };
  const Case cases[] = {
      {"{{2,4},{120,64}}", Rect(2, 4, 120, 64)},
      {"{ {0, 0} , {1.5, 2.5} }", Rect(0, 0, 1.5f, 2.5f)},
      {"{{2,4},{120,64}", std::nullopt},
      {"{{2,4}}", std::nullopt},
      {"{2,4,120,64}", std::nullopt},
      {"{{2,4},{120,64}},", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRectText(c.text), c.rect) << c.text;
}

}  // namespace
}  // namespace engine
