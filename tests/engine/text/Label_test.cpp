/*
 * Runs labels inside a game harness and reads the resulting draw commands, texture ids and render
 * counts to check when text becomes a new texture and when the old one is reused. A label test
 * builds its harness first, adds the label to a scene, runs it and advances frames; only then is
 * there a draw list to inspect. Tests that count renders per frame first turn off the on-demand
 * draw list. The font library tests work on their own library objects, while labels go through the
 * shared one, so a test that changes its fallback must put it back.
 */
#include "engine/text/Label.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/nodes/Scene.h"
#include "engine/render/RenderQueue.h"
#include "engine/text/FontLibrary.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using media_testing::LogCapture;
using media_testing::ScratchFolder;
using testing_support::GameHarness;

namespace {

// A relative name, so it goes through the font library's search paths or its fallback rather than
// straight to a file.
constexpr const char* kFont = "fonts/HanaMinA.ttf";
// The single line break gives two lines when nothing wraps. The first sentence has thirty
// full-width characters, far more than 300 pixels hold at size 28, so that width must wrap it.
const std::string kStory =
    "むかしむかし、ある森のはずれに小さな生き物が住んでいました。\n"
    "[name]はまだ何も知りません。";

// Returns the textured quad only when the queue holds exactly one; null means none or several. The
// pointer refers to the queue's own command, so read what you need before another frame is drawn.
const DrawCommand* onlyQuad(const RenderQueue& queue) {
  const DrawCommand* found = nullptr;
  for (const auto& cmd : queue.commands()) {
    if (cmd.kind != DrawCommand::Kind::TexturedQuad) continue;
    if (found) return nullptr;
    found = &cmd;
  }
  return found;
}

}  // namespace

TEST(Label, ContentSizeFollowsTheBoxOrTheText) {
  GameHarness h;
  auto label = Label::create(kStory, kFont, 28);
  const TextLayout& natural = label->getLayout();
  ASSERT_EQ(natural.lines.size(), 2u);
  EXPECT_EQ(label->getContentSize(),
            Size(static_cast<float>(natural.width), static_cast<float>(natural.height())));

  // A width wraps; height 0 grows with the text.
  label->setDimensions(300, 0);
  // The text's own break accounts for two lines, so a higher count shows that the width wrapped
  // it.
  const std::size_t lines = label->getLineCount();
  EXPECT_GT(lines, 2u);
  EXPECT_EQ(label->getContentSize(),
            Size(300, static_cast<float>(lines * static_cast<std::size_t>(natural.lineSkip))));

  // A full box is the content size, however much text it holds.
  label->setDimensions(300, 50);
  EXPECT_EQ(label->getContentSize(), Size(300, 50));
  // Only the width decides the wrapping: fixing the height at 50 leaves the line count as it was.
  EXPECT_EQ(label->getLineCount(), lines);
}

TEST(Label, SizingToTheTextThroughATallBoxGivesTheTextHeight) {
  GameHarness h;
  // This comes to about 681.6, so the box width is deliberately compared without rounding to whole
  // pixels.
  const float width = 0.8f * 852;
  auto label = Label::create("テキストテキスト", kFont, 30, Size(width, 0), TextHAlignment::Left,
                             TextVAlignment::Top);
  std::string longText;
  // Twelve full-width characters at size 30 take about 360 pixels, well inside the box, so no line
  // wraps and the count below depends on the breaks alone.
  for (int i = 0; i < 12; ++i) longText += "長い長い物語の一行です。\n";
  label->setDimensions(width, 2000);
  label->setString(longText);
  // Height 0 hands the height back to the text. Had the 2000 of the tall box stuck, the value read
  // next would be the box's height and not the text's.
  label->setDimensions(width, 0);
  const float textHeight = label->getContentSize().height;
  label->setDimensions(width, textHeight);
  EXPECT_EQ(label->getContentSize(), Size(width, textHeight));
  EXPECT_EQ(textHeight, static_cast<float>(label->getLineCount() *
                                           static_cast<std::size_t>(label->getLayout().lineSkip)));
  EXPECT_EQ(label->getLineCount(), 13u);  // twelve lines and the empty one after the last break
}

TEST(Label, RendersOncePerChangeNotPerFrame) {
  GameHarness h;
  h.director().setDrawListOnDemand(false);  // as under a renderer drawing every frame
  auto scene = Scene::create();
  auto label = Label::create("1000/1000", kFont, 22);
  scene->addChild(label);
  h.runScene(scene);

  h.advanceFrames(10);
  EXPECT_EQ(label->getRenderCount(), 1u);
  const DrawCommand* cmd = onlyQuad(h.director().lastFrame());
  ASSERT_TRUE(cmd);
  // Keep the id, not the command: the command belongs to this frame's list, and the loop below
  // draws new frames.
  const std::uint64_t firstId = cmd->texture->id();

  // The steps run in order on one label, and each starts from the state the last one left. "same
  // text" counts as no change only because the label still shows its first string.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool rerenders;
  };
  const Step steps[] = {
      {"same text", [&] { label->setString("1000/1000"); }, false},
      {"colour",
       [&] {
         label->setColor({255, 255, 0});
       },
       false},
      {"opacity", [&] { label->setOpacity(128); }, false},
      {"position", [&] { label->setPosition(100, 100); }, false},
      {"new text", [&] { label->setString("999/1000"); }, true},
      {"font size", [&] { label->setFontSize(30); }, true},
      {"box", [&] { label->setDimensions(200, 60); }, true},
      {"alignment", [&] { label->setHorizontalAlignment(TextHAlignment::Right); }, true},
  };
  std::uint64_t renders = label->getRenderCount();
  std::uint64_t lastId = firstId;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Three frames per step, so a label that rendered on each frame after a change would raise the
    // count by three instead of one.
    h.advanceFrames(3);
    const DrawCommand* now = onlyQuad(h.director().lastFrame());
    ASSERT_TRUE(now);
    if (step.rerenders) {
      EXPECT_EQ(label->getRenderCount(), renders + 1);
      EXPECT_NE(now->texture->id(), lastId);
    } else {
      // Colour, opacity and position travel in the draw command, so the existing texture can be
      // drawn again.
      EXPECT_EQ(label->getRenderCount(), renders);
      EXPECT_EQ(now->texture->id(), lastId);
    }
    // Move the baseline on, so each step is judged alone: the count starts at 1 and the four
    // rendering steps take it to 5.
    renders = label->getRenderCount();
    lastId = now->texture->id();
  }
}

TEST(Label, HiddenLabelsRenderNothingUntilShown) {
  GameHarness h;
  h.director().setDrawListOnDemand(false);  // as under a renderer drawing every frame
  auto scene = Scene::create();
  auto label = Label::create("", kFont, 23);
  label->setVisible(false);
  scene->addChild(label);
  h.runScene(scene);
  for (int i = 0; i < 5; ++i) {
    // Each pass sets a different string, so a label that rendered while hidden would be counted.
    label->setString("回復まで59:5" + std::to_string(i));
    h.advanceFrames(1);
  }
  EXPECT_EQ(label->getRenderCount(), 0u);
  label->setVisible(true);
  h.advanceFrames(2);
  // The five changes made while hidden cost one render, of the last string.
  EXPECT_EQ(label->getRenderCount(), 1u);
}

TEST(Label, WithoutARendererTextIsMeasuredButNeverRendered) {
  // The draw list stays on demand here, so advancing frames builds none and nothing asks for the
  // label's texture.
  GameHarness h;
  auto scene = Scene::create();
  auto label = Label::create("回復まで60:00", kFont, 23);
  scene->addChild(label);
  h.runScene(scene);
  for (int i = 0; i < 5; ++i) {
    label->setString("回復まで59:5" + std::to_string(i));
    h.advanceFrames(1);
  }
  EXPECT_EQ(label->getRenderCount(), 0u);
  // The size comes from the layout, which needs the font but no rendered picture.
  EXPECT_GT(label->getContentSize().width, 0);
  // A screenshot asks for the frame: the text is rendered then, once.
  ASSERT_TRUE(onlyQuad(h.director().lastFrame()));
  EXPECT_EQ(label->getRenderCount(), 1u);
}

TEST(Label, DrawsItsPictureCentredOnItsPositionTinted) {
  GameHarness h;
  auto scene = Scene::create();
  auto label = Label::create("ボーナス", kFont, 30, Size(200, 50), TextHAlignment::Center,
                             TextVAlignment::Center);
  label->setPosition(426, 568);
  label->setColor({255, 255, 0});
  label->setOpacity(200);
  scene->addChild(label);
  h.runScene(scene);
  h.advanceFrames(1);
  const DrawCommand* cmd = onlyQuad(h.director().lastFrame());
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->size, Size(200, 50));
  // The position is the centre of the box: 426 - 200 / 2 = 326 and 568 - 50 / 2 = 543.
  EXPECT_EQ(cmd->transform.apply(Vec2{0, 0}), Vec2(326, 543));
  EXPECT_EQ((Color4B{cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a}),
            (Color4B{255, 255, 0, 200}));
  // The texture has the size of the box, not of the shorter text inside it.
  EXPECT_EQ(cmd->texture->width(), 200);
  EXPECT_EQ(cmd->texture->height(), 50);
  EXPECT_TRUE(cmd->texture->hasPixels());
}

TEST(Label, EmptyTextDrawsNothingButKeepsItsBox) {
  GameHarness h;
  auto scene = Scene::create();
  auto label = Label::create("", kFont, 15, Size(120, 50));
  scene->addChild(label);
  h.runScene(scene);
  h.advanceFrames(1);
  EXPECT_EQ(label->getContentSize(), Size(120, 50));
  EXPECT_EQ(onlyQuad(h.director().lastFrame()), nullptr);
  // Without a box the size follows the text, and empty text has neither width nor height.
  EXPECT_EQ(Label::create("", kFont, 15)->getContentSize(), Size(0, 0));
}

TEST(Label, AMissingFontGivesAnEmptyLabelAndOneLogLine) {
  GameHarness h;
  FontLibrary& fonts = FontLibrary::shared();
  // The shared library outlives this test, so the fallback is saved here and restored at the end
  // for the tests that follow.
  const auto savedFallback = fonts.fallbackFontFile();
  // The fallback must fail too, or it would stand in for the missing file and the labels would
  // have text.
  fonts.setFallbackFontFile("/nonexistent/font.ttf");
  {
    LogCapture log;
    auto scene = Scene::create();
    auto a = Label::create("テキスト", "fonts/Missing.ttf", 20);
    // A second size of the same missing file: the single error expected below shows that the
    // failure is reported per file, not per label or size.
    auto b = Label::create("テキスト", "fonts/Missing.ttf", 24, Size(100, 0));
    scene->addChild(a);
    scene->addChild(b);
    h.runScene(scene);
    h.advanceFrames(2);
    EXPECT_EQ(a->getContentSize(), Size(0, 0));
    // The fixed width is kept, while the height follows the text and there are no lines to count.
    EXPECT_EQ(b->getContentSize(), Size(100, 0));
    EXPECT_TRUE(h.director().lastFrame().commands().empty());
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.mentions("fonts/Missing.ttf"));
  }
  fonts.setFallbackFontFile(savedFallback);
}

TEST(FontLibrary, ResolvesTheFontThroughTheResourcePathsFirst) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images/fonts");
  // The link puts the system font under the name the labels use, so finding it proves that the
  // search path was followed.
  std::filesystem::create_symlink(FontLibrary::kSystemFontFile, data / "Images/fonts/HanaMinA.ttf");
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});

  FontLibrary fonts;
  fonts.setFallbackFontFile("/nonexistent/font.ttf");
  // With no resource paths and no usable fallback, the result is an empty path.
  EXPECT_EQ(fonts.resolve(kFont), std::filesystem::path());
  fonts.setResourcePaths(paths);
  EXPECT_EQ(fonts.resolve(kFont), data / "Images/fonts/HanaMinA.ttf");
  ASSERT_TRUE(fonts.font(kFont, 20));
  // The same name and size give the same font object; another size gives a different one.
  EXPECT_EQ(fonts.font(kFont, 20), fonts.font(kFont, 20));
  EXPECT_NE(fonts.font(kFont, 20), fonts.font(kFont, 21));
  // An absolute name is taken as it is.
  fonts.clearResourcePaths();
  EXPECT_EQ(fonts.resolve(FontLibrary::kSystemFontFile),
            std::filesystem::path(FontLibrary::kSystemFontFile));
  // Fonts nobody holds are closed.
  fonts.clear();
  EXPECT_EQ(fonts.openFontCount(), 0u);
}

TEST(FontLibrary, EachFileIsOpenedOnceForEverySizeAndSizesDoNotMixUp) {
  FontLibrary fonts;
  std::vector<FontPtr> held;
  // Six requests, but 22 comes twice, so five fonts share one open file.
  for (int size : {22, 23, 30, 16, 22, 40}) held.push_back(fonts.font(kFont, size));
  EXPECT_EQ(fonts.fileOpenCount(), 1u);
  EXPECT_EQ(fonts.openFontCount(), 5u);
  // The shared face is switched to each font's size: interleaved use measures as alone.
  FontLibrary alone;
  const std::string text = "回復まで60:00";
  for (const FontPtr& f : held) {
    ASSERT_TRUE(f);
    // A separate library supplies the reference values, so switching sizes in the first one cannot
    // affect them.
    const FontPtr single = alone.font(kFont, f->pixelSize());
    EXPECT_EQ(f->measure(text), single->measure(text)) << f->pixelSize();
    EXPECT_EQ(f->lineHeight(), single->lineHeight()) << f->pixelSize();
    EXPECT_EQ(f->renderLine(text).coverage, single->renderLine(text).coverage) << f->pixelSize();
  }
  // Size 16 against size 40: the comparisons above would also hold if both libraries ignored the
  // size.
  EXPECT_LT(held[3]->measure(text), held[5]->measure(text));
  // Once no font of it is held, the file is closed; asking again opens it again.
  held.clear();
  fonts.clear();
  ASSERT_TRUE(fonts.font(kFont, 20));
  // The count adds up over the library's life: one opening before the clear and one after.
  EXPECT_EQ(fonts.fileOpenCount(), 2u);
}

TEST(LabelOutline, IsDrawnUnderTheTextInItsOwnColourAndRenderedOncePerChange) {
  GameHarness h;
  h.director().setDrawListOnDemand(false);  // as under a renderer drawing every frame
  auto scene = Scene::create();
  auto label = Label::create("0/20", kFont, 22);
  label->setColor({255, 255, 0});
  label->setOutline({20, 20, 40}, 2);
  scene->addChild(label);
  h.runScene(scene);
  h.advanceFrames(5);
  EXPECT_EQ(label->getRenderCount(), 1u);
  const auto& cmds = h.director().lastFrame().commands();
  ASSERT_EQ(cmds.size(), 2u);
  const TexturePtr& text = label->getTexture();
  const TexturePtr& outline = label->getOutlineTexture();
  ASSERT_TRUE(text && outline);
  EXPECT_EQ(cmds[0].texture, outline.get()) << "the outline is drawn first, under the text";
  EXPECT_EQ(cmds[1].texture, text.get());
  // The outline reaches 2 pixels past the text on both sides, so each dimension grows by 4 and its
  // left edge starts 2 further left.
  EXPECT_EQ(outline->width(), text->width() + 4);
  EXPECT_EQ(outline->height(), text->height() + 4);
  EXPECT_NEAR(cmds[0].transform.tx, cmds[1].transform.tx - 2, 1e-3);
  EXPECT_EQ(cmds[0].color, (Color4B{20, 20, 40, 255})) << "not tinted by the label's colour";
  EXPECT_EQ(cmds[1].color, (Color4B{255, 255, 0, 255}));

  // The outline covers every glyph pixel and reaches past it.
  std::size_t textInk = 0;
  std::size_t outlineInk = 0;
  // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 visits just the
  // alpha values.
  for (std::size_t i = 3; i < text->pixels().size(); i += 4) textInk += text->pixels()[i] > 0;
  for (std::size_t i = 3; i < outline->pixels().size(); i += 4) {
    outlineInk += outline->pixels()[i] > 0;
  }
  EXPECT_GT(outlineInk, textInk);

  // The first call repeats the current outline and the second changes only its colour, so neither
  // needs a render.
  label->setOutline({20, 20, 40}, 2);
  label->setOutline({0, 0, 0}, 2);
  h.advanceFrames(2);
  EXPECT_EQ(label->getRenderCount(), 1u) << "a colour change needs no new picture";
  // Width 0 removes the outline: one more render, then a single quad and no outline texture.
  label->setOutline({0, 0, 0}, 0);
  h.advanceFrames(1);
  EXPECT_EQ(label->getRenderCount(), 2u);
  EXPECT_EQ(h.director().lastFrame().commands().size(), 1u);
  EXPECT_FALSE(label->getOutlineTexture());
}
