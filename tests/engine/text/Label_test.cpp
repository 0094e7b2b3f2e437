/*
 * Checks a Label's layout, how often its picture is rendered, and the quads it puts into a frame.
 * Layout tests ask the label directly; the others put it in a scene, run that in a GameHarness,
 * advance frames and read the director's last frame. A draw list is built either as frames pass or
 * when lastFrame() asks for it, and that decides when a picture is rendered, so each test on
 * render counts depends on the mode it runs in.
 */
#include "engine/text/Label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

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

constexpr const char* kFont = "fonts/HanaMinA.ttf";
const std::string kStory =
    "むかしむかし、ある森のはずれに小さな生き物が住んでいました。\n"
    "[name]はまだ何も知りません。";

// Null stands for no quad as well as for more than one, so a non-null result also proves that a
// single picture was drawn. The pointer refers into the queue and lasts only as long as the queue
// keeps its commands.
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
  const std::size_t lines = label->getLineCount();
  EXPECT_GT(lines, 2u);
  EXPECT_EQ(label->getContentSize(),
            Size(300, static_cast<float>(lines * static_cast<std::size_t>(natural.lineSkip))));

  // A full box is the content size, however much text it holds.
  label->setDimensions(300, 50);
  EXPECT_EQ(label->getContentSize(), Size(300, 50));
  // Lines come from the width alone, so a box too low for the text still reports every line of the
  // 300-wide wrap.
  EXPECT_EQ(label->getLineCount(), lines);
}

// Fills a box far taller than the text, sets the height to 0 so that it shrinks to the text, then
// fixes the box at the height read back. The height must be that of the new string, not 2000 and
// not that of the string given at creation.
TEST(Label, SizingToTheTextThroughATallBoxGivesTheTextHeight) {
  GameHarness h;
  const float width = 0.8f * 852;
  auto label = Label::create("テキストテキスト", kFont, 30, Size(width, 0), TextHAlignment::Left,
                             TextVAlignment::Top);
  std::string longText;
  // Twelve characters at size 30 take about 360 of the 681.6 units available, so no line wraps and
  // the breaks alone make the count.
  for (int i = 0; i < 12; ++i) longText += "長い長い物語の一行です。\n";
  label->setDimensions(width, 2000);
  label->setString(longText);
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
  const std::uint64_t firstId = cmd->texture->id();

  struct Step {
    const char* what;
    std::function<void()> change;
    bool rerenders;
  };
  // The steps build on one another, each compared with what the one before left. Colour, opacity
  // and position travel in the draw command, so the picture can stay; text, font size, box and
  // alignment change its pixels.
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
    // Three frames, so that a label rendering on every frame would add 3 and fail the check for
    // exactly 1.
    h.advanceFrames(3);
    const DrawCommand* now = onlyQuad(h.director().lastFrame());
    ASSERT_TRUE(now);
    if (step.rerenders) {
      EXPECT_EQ(label->getRenderCount(), renders + 1);
      EXPECT_NE(now->texture->id(), lastId);
    } else {
      EXPECT_EQ(label->getRenderCount(), renders);
      EXPECT_EQ(now->texture->id(), lastId);
    }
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
    label->setString("回復まで59:5" + std::to_string(i));
    h.advanceFrames(1);
  }
  EXPECT_EQ(label->getRenderCount(), 0u);
  // Of the five texts set while hidden, just the last, 59:54, is rendered, and once over the two
  // frames.
  label->setVisible(true);
  h.advanceFrames(2);
  EXPECT_EQ(label->getRenderCount(), 1u);
}

TEST(Label, WithoutARendererTextIsMeasuredButNeverRendered) {
  GameHarness h;
  auto scene = Scene::create();
  auto label = Label::create("回復まで60:00", kFont, 23);
  scene->addChild(label);
  h.runScene(scene);
  // The harness is left in its on-demand mode, so these frames pass without a draw list and the
  // five new texts cost no render.
  for (int i = 0; i < 5; ++i) {
    label->setString("回復まで59:5" + std::to_string(i));
    h.advanceFrames(1);
  }
  EXPECT_EQ(label->getRenderCount(), 0u);
  EXPECT_GT(label->getContentSize().width, 0);
  // A screenshot asks for the frame: the text is rendered then, once.
  ASSERT_TRUE(onlyQuad(h.director().lastFrame()));
  EXPECT_EQ(label->getRenderCount(), 1u);
}

// The picture is rendered at the output's pixel size; the box, the layout and where the picture
// stands stay in design units.
TEST(Label, DrawsItsPictureCentredOnItsPositionTintedAtTheOutputsPixelSize) {
  struct Case {
    Size frame;
    float scale;
  };
  // The scale is the larger of the frame's ratios to the 852 by 1136 design: 1080 by 1920 gives
  // 1.268 and 1.690, and 1.690 is used.
  for (const Case c :
       {Case{{852, 1136}, 1.0f}, Case{{639, 852}, 0.75f}, Case{{1080, 1920}, 1920.0f / 1136.0f}}) {
    SCOPED_TRACE(c.frame.width);
    GameHarness h;
    h.director().setFrameSize(c.frame);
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
    EXPECT_EQ(label->getContentSize(), Size(200, 50)) << "the layout stays in design units";
    // Part pixels round up: at 0.75 the height of 50 gives 37.5, so 38 rows. Taking off 0.001
    // first keeps a float error just above a whole number from adding a pixel.
    EXPECT_EQ(cmd->texture->width(), static_cast<int>(std::ceil(200 * c.scale - 1e-3f)));
    EXPECT_EQ(cmd->texture->height(), static_cast<int>(std::ceil(50 * c.scale - 1e-3f)));
    // One picture pixel on one output pixel, the picture's top on the box's top.
    EXPECT_NEAR(cmd->size.width * c.scale, static_cast<float>(cmd->texture->width()), 1e-3);
    EXPECT_NEAR(cmd->size.height * c.scale, static_cast<float>(cmd->texture->height()), 1e-3);
    // y grows upwards, so the quad's top is at size.height. A 200 by 50 box centred on (426, 568)
    // has its top left at (326, 593). The rounded-up picture can exceed the box, 50.67 units tall
    // at 0.75, and the surplus must fall to the right and below.
    const Vec2 topLeft = cmd->transform.apply(Vec2{0, cmd->size.height});
    EXPECT_NEAR(topLeft.x, 326, 1e-3);
    EXPECT_NEAR(topLeft.y, 593, 1e-3);
    EXPECT_EQ((Color4B{cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a}),
              (Color4B{255, 255, 0, 200}));
    EXPECT_TRUE(cmd->texture->hasPixels());
    // The glyphs were drawn at the font size times the scale: their ink is that much taller.
    int inkTop = -1, inkBottom = -1;
    const int w = cmd->texture->width();
    // A row counts as ink if the alpha, the fourth byte, of some pixel in it reaches 128. Dividing
    // by the scale returns to design units, so one expected height serves all three cases. With no
    // ink both bounds stay -1 and the height comes out far below 26.
    for (int y = 0; y < cmd->texture->height(); ++y) {
      for (int x = 0; x < w; ++x) {
        if (cmd->texture->pixels()[(static_cast<std::size_t>(y * w + x)) * 4 + 3] < 128) continue;
        if (inkTop < 0) inkTop = y;
        inkBottom = y;
      }
    }
    EXPECT_NEAR(static_cast<float>(inkBottom - inkTop + 1) / c.scale, 26, 3);
  }
}

// A name of thousands of characters: the picture still fits every GPU, the line ends in "…".
TEST(Label, ALineTooLongForAnyPictureIsCutWithAnEllipsisNotDropped) {
  GameHarness h;
  // A design unit is about 2.75 pixels here (3120 / 1136), so a line within the design limit must
  // also stay within the picture limit once scaled up.
  h.director().setFrameSize({1440, 3120});
  std::string name;
  for (int i = 0; i < 5000; ++i) name += "あ";
  auto scene = Scene::create();
  auto label = Label::create(name, kFont, 28);
  label->setPosition(426, 568);
  scene->addChild(label);
  h.runScene(scene);
  h.advanceFrames(1);
  EXPECT_EQ(label->getLineCount(), 1u);
  EXPECT_LE(label->getContentSize().width, Label::kMaxLineWidth);
  EXPECT_GT(label->getContentSize().width, Label::kMaxLineWidth - 60);
  const std::string shown = label->getLayout().lines.front().text;
  EXPECT_TRUE(shown.ends_with("\u2026")) << shown.substr(shown.size() - 9);
  const DrawCommand* cmd = onlyQuad(h.director().lastFrame());
  ASSERT_TRUE(cmd) << "drawn, not dropped";
  EXPECT_LE(cmd->texture->width(), Label::kMaxPictureSide);
  EXPECT_LE(cmd->texture->height(), Label::kMaxPictureSide);
}

TEST(LabelOutline, IsDrawnUnderTheTextInItsOwnColourAndRenderedOncePerChange) {
  GameHarness h;
  h.director().setFrameSize({852, 1136});   // one pixel per design unit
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
  // The outline adds 2 pixels on each side, 4 in all, and its quad starts 2 units further left so
  // that the glyphs of both pictures line up.
  EXPECT_EQ(outline->width(), text->width() + 4);
  EXPECT_EQ(outline->height(), text->height() + 4);
  EXPECT_NEAR(cmds[0].transform.tx, cmds[1].transform.tx - 2, 1e-3);
  EXPECT_EQ(cmds[0].color, (Color4B{20, 20, 40, 255})) << "not tinted by the label's colour";
  EXPECT_EQ(cmds[1].color, (Color4B{255, 255, 0, 255}));

  // The outline covers every glyph pixel and reaches past it.
  std::size_t textInk = 0;
  std::size_t outlineInk = 0;
  for (std::size_t i = 3; i < text->pixels().size(); i += 4) textInk += text->pixels()[i] > 0;
  for (std::size_t i = 3; i < outline->pixels().size(); i += 4) {
    outlineInk += outline->pixels()[i] > 0;
  }
  EXPECT_GT(outlineInk, textInk);

  // First the same values again, then a new colour at the same width: neither alters the outline's
  // shape, and the colour goes into its draw command.
  label->setOutline({20, 20, 40}, 2);
  label->setOutline({0, 0, 0}, 2);
  h.advanceFrames(2);
  EXPECT_EQ(label->getRenderCount(), 1u) << "a colour change needs no new picture";
  // Width 0 removes the outline: one more render, one quad left in the frame and no outline
  // texture on the label.
  label->setOutline({0, 0, 0}, 0);
  h.advanceFrames(1);
  EXPECT_EQ(label->getRenderCount(), 2u);
  EXPECT_EQ(h.director().lastFrame().commands().size(), 1u);
  EXPECT_FALSE(label->getOutlineTexture());
}
