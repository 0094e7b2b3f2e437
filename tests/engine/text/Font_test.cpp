#include "engine/text/Font.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <string>

#include "engine/text/FontLibrary.h"

namespace engine {
namespace {

int ink(const Font::LineImage& image) {
  return static_cast<int>(std::count_if(image.coverage.begin(), image.coverage.end(),
                                        [](std::uint8_t c) { return c > 128; }));
}

// A font of the letters A and a only, as the page's first font holds the game's own characters:
// a kana from a name draws from the fallback file once that is there, and not before.
TEST(FontFallback, CharactersTheFontLacksComeFromTheFallbackFileOnceItIsThere) {
  const std::filesystem::path small = LUMETIDE_TEXT_FIXTURES "/HanaMinA-Aa.ttf";
  const std::filesystem::path wide = FontLibrary::kSystemFontFile;
  const std::filesystem::path later = std::filesystem::temp_directory_path() /
                                      ("lumetide-font-fallback-" + std::to_string(::getpid()));
  Font::setFallbackFile(later);
  FontPtr font = Font::open(small, 24);
  ASSERT_TRUE(font);
  const int a = font->advance(U'A');
  EXPECT_GT(a, 0);
  // Before: the font's blank, at its width.
  EXPECT_EQ(ink(font->renderLine("あ")), 0);

  std::filesystem::copy_file(wide, later);
  FontPtr reference = Font::open(wide, 24);
  ASSERT_TRUE(reference);
  EXPECT_EQ(font->advance(U'あ'), reference->advance(U'あ'));
  EXPECT_EQ(font->measure("Aあ"), reference->measure("Aあ"));
  EXPECT_EQ(font->advance(U'A'), a);
  // The kana is the wide font's own glyph, beside the font's own letter.
  const int kana = ink(reference->renderLine("あ"));
  EXPECT_GT(kana, 0);
  EXPECT_EQ(ink(font->renderLine("Aあ")), ink(font->renderLine("A")) + kana);

  Font::setFallbackFile({});
  std::filesystem::remove(later);
}

}  // namespace
}  // namespace engine
