// Drawing as suits a CPU rasteriser (trimmed sprites, the backdrop left out under opaque ones,
// untinted quads without the multiply by white) must leave every pixel as drawing every quad
// whole does, for plain, scaled, mirrored, flipped, faded, tinted, clipped and turned sprites and
// a sprite-sheet frame; and the rectangles it draws must hold every texel the filter can read a
// lit one from.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/gles/EglOffscreenContext.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/ScrollView.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/DrawnArea.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

using Pixels = std::vector<std::uint8_t>;

std::uint8_t* at(Pixels& rgba, int w, int x, int y) {
  return rgba.data() +
         (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
             4;
}

// Colours that change from texel to texel, so any change in filtering shows.
void paint(Pixels& rgba, int w, int x, int y, std::uint8_t alpha) {
  std::uint8_t* p = at(rgba, w, x, y);
  p[0] = static_cast<std::uint8_t>(x * 37 + y * 11);
  p[1] = static_cast<std::uint8_t>(x * 5 + y * 23);
  p[2] = static_cast<std::uint8_t>(x * 13 ^ y * 7);
  p[3] = alpha;
}

TexturePtr noise(const std::string& key, int w, int h) {
  Pixels rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) paint(rgba, w, x, y, 255);
  }
  return std::make_shared<Texture2D>(key, w, h, std::move(rgba));
}

// A disc in a transparent margin: opaque inside `core` of its radius, fading to nothing at its
// rim. The margin's colours are not zero, as a transparent texel's colour must not show either.
void disc(Pixels& rgba, int w, int x0, int y0, int size, float core) {
  const float r = static_cast<float>(size) * 0.4f;
  const float c = static_cast<float>(size) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float d =
          std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c);
      const float a = d <= r * core ? 1.0f : std::max(0.0f, (r - d) / (r - r * core));
      paint(rgba, w, x0 + x, y0 + y, static_cast<std::uint8_t>(std::lround(a * 255)));
    }
  }
}

TexturePtr discPicture(const std::string& key, int size, float core) {
  Pixels rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 90);
  disc(rgba, size, 0, 0, size, core);
  return std::make_shared<Texture2D>(key, size, size, std::move(rgba));
}

// Two 64 x 64 frames side by side: the first lit up to the edge they share, the second a disc.
TexturePtr sheet() {
  Pixels rgba(128 * 64 * 4, 0);
  for (int y = 10; y < 50; ++y) {
    for (int x = 40; x < 64; ++x) paint(rgba, 128, x, y, 255);
  }
  disc(rgba, 128, 64, 0, 64, 0.5f);
  return std::make_shared<Texture2D>("sheet", 128, 64, std::move(rgba));
}

Pixels frameOf(GlesRenderer& renderer) {
  Pixels px;
  int w = 0, h = 0;
  EXPECT_TRUE(renderer.readFrame(px, w, h));
  return px;
}

// How many pixels differ, where, and by how much at most.
std::string differences(const Pixels& a, const Pixels& b, int width) {
  if (a.size() != b.size()) return "sizes differ";
  std::size_t count = 0;
  int x0 = width, y0 = 1 << 30, x1 = -1, y1 = -1, most = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    int worst = 0;
    for (std::size_t k = 0; k < 4; ++k) worst = std::max(worst, std::abs(a[i + k] - b[i + k]));
    if (worst == 0) continue;
    ++count;
    most = std::max(most, worst);
    const int p = static_cast<int>(i / 4);
    x0 = std::min(x0, p % width);
    x1 = std::max(x1, p % width);
    y0 = std::min(y0, p / width);
    y1 = std::max(y1, p / width);
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ, by " + std::to_string(most) +
         " at most, within " + std::to_string(x0) + "," + std::to_string(y0) + " - " +
         std::to_string(x1) + "," + std::to_string(y1);
}

bool holds(const DrawnArea& area, int x, int y) {
  for (const TexelRect& r : area.rects) {
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
  }
  return false;
}

struct Shape {
  int width, height;
};

class OnlyWhatShows : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    if (!context_.isReady()) GTEST_SKIP() << "no OpenGL ES: " << context_.why();
    h_.director().setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight, 639);
    h_.director().setFrameSize(
        {static_cast<float>(GetParam().width), static_cast<float>(GetParam().height)});
    trimmed_.setDrawsLeast(true);
    whole_.setDrawsLeast(false);
  }

  // The same list drawn both ways; the pixels must be the same. Three frames: the first draws
  // the backdrop itself, the second takes a copy of it (it stayed) and the third draws the copy.
  void expectSamePixels(const RenderQueue& queue) {
    const FrameTransform frame = h_.director().getFrameTransform();
    whole_.drawFrame(queue, frame, {10, 20, 30});
    const Pixels expected = frameOf(whole_);
    for (int i = 0; i < 3; ++i) {
      trimmed_.drawFrame(queue, frame, {10, 20, 30});
      EXPECT_EQ(differences(frameOf(trimmed_), expected, GetParam().width), "") << "frame " << i;
    }
  }

  EglOffscreenContext context_{GetParam().width, GetParam().height};
  GameHarness h_;
  GlesRenderer trimmed_;
  GlesRenderer whole_;
};

}  // namespace

TEST(DrawnArea, KeepsEveryTexelTheFilterCanReadALitOneFromAndNoMore) {
  // Nothing lit: nothing to draw. All opaque: the frame is drawn whole, and hides what is under
  // it but for its rim.
  {
    Pixels clear(32 * 32 * 4, 200);
    for (std::size_t i = 3; i < clear.size(); i += 4) clear[i] = 0;
    const DrawnArea area = findDrawnArea(clear, 32, 32, {0, 0, 32, 32});
    EXPECT_FALSE(area.whole);
    EXPECT_TRUE(area.rects.empty());
    EXPECT_TRUE(area.solid.empty());
    const DrawnArea opaque = findDrawnArea(Pixels(32 * 32 * 4, 255), 32, 32, {0, 0, 32, 32});
    EXPECT_TRUE(opaque.whole);
    ASSERT_EQ(opaque.solid.size(), 1u);
    EXPECT_EQ(opaque.solid.front(), (TexelRect{1, 1, 30, 30}));
  }
  // One lit texel: it and its neighbours, one rectangle.
  {
    Pixels one(64 * 64 * 4, 0);
    at(one, 64, 20, 30)[3] = 1;
    const DrawnArea area = findDrawnArea(one, 64, 64, {0, 0, 64, 64});
    EXPECT_FALSE(area.whole);
    EXPECT_EQ(area.rects, (std::vector<TexelRect>{{19, 29, 3, 3}}));
  }
  // A sheet's second frame counts the first frame's column along their shared edge (the filter
  // reads it there), and stays inside itself.
  {
    const TexturePtr s = sheet();
    const DrawnArea area = findDrawnArea(s->pixels(), 128, 64, {64, 0, 64, 64});
    ASSERT_FALSE(area.whole);
    for (const TexelRect& r : area.rects) {
      EXPECT_GE(r.x, 64);
      EXPECT_LE(r.x + r.w, 128);
    }
    for (int y = 9; y <= 50; ++y) EXPECT_TRUE(holds(area, 64, y)) << y;
    EXPECT_FALSE(holds(area, 64, 5));
  }
  // A large disc: a few rectangles, none overlapping, holding every texel within one of a lit
  // one, and well under the frame.
  {
    const TexturePtr d = discPicture("disc", 200, 0.6f);
    const DrawnArea area = findDrawnArea(d->pixels(), 200, 200, {0, 0, 200, 200});
    ASSERT_FALSE(area.whole);
    EXPECT_GT(area.rects.size(), 1u);
    long long total = 0;
    for (std::size_t i = 0; i < area.rects.size(); ++i) {
      total += area.rects[i].area();
      for (std::size_t k = i + 1; k < area.rects.size(); ++k) {
        const TexelRect& a = area.rects[i];
        const TexelRect& b = area.rects[k];
        EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h);
      }
    }
    EXPECT_LT(total, 200 * 200 * 85 / 100);
    const Pixels& px = d->pixels();
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (px[(static_cast<std::size_t>(y) * 200 + static_cast<std::size_t>(x)) * 4 + 3] == 0) {
          continue;
        }
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (x + dx < 0 || x + dx >= 200 || y + dy < 0 || y + dy >= 200) continue;
            ASSERT_TRUE(holds(area, x + dx, y + dy)) << x + dx << "," << y + dy;
          }
        }
      }
    }
    // Its opaque core: solid parts whose every neighbour is opaque.
    ASSERT_FALSE(area.solid.empty());
    for (const TexelRect& r : area.solid) {
      for (int y = r.y - 1; y <= r.y + r.h; ++y) {
        for (int x = r.x - 1; x <= r.x + r.w; ++x) {
          ASSERT_EQ(px[(static_cast<std::size_t>(y) * 200 + static_cast<std::size_t>(x)) * 4 + 3],
                    255);
        }
      }
    }
  }
}

TEST_P(OnlyWhatShows, SpritesDrawTheSamePixelsTrimmedAsWhole) {
  auto scene = Scene::create();
  // An opaque backdrop scaled up (filtered), so what is left out under opaque sprites shows if
  // it is wrong.
  auto backdrop = Sprite::createWithTexture(noise("backdrop", 213, 284));
  backdrop->setScale(4);
  backdrop->setPosition(426, 568);
  scene->addChild(backdrop);
  const TexturePtr soft = discPicture("soft", 120, 0.0f);
  const TexturePtr cored = discPicture("cored", 160, 0.7f);
  auto add = [&](const TexturePtr& t, float x, float y, auto&& set) {
    auto s = Sprite::createWithTexture(t);
    s->setPosition(x, y);
    set(*s);
    scene->addChild(s);
    return s;
  };
  add(soft, 150, 950, [](Sprite&) {});
  add(cored, 420, 950, [](Sprite& s) { s.setScale(1.7f); });
  add(cored, 150, 700, [](Sprite& s) { s.setScaleX(-1.3f); });
  add(soft, 420, 650, [](Sprite& s) {
    s.setFlippedX(true);
    s.setFlippedY(true);
    s.setScale(0.61f);
  });
  add(cored, 600, 700, [](Sprite& s) {
    s.setOpacity(120);
    s.setColor({255, 128, 40});
  });
  add(cored, 560, 420, [](Sprite& s) { s.setColor({90, 200, 255}); });
  // The sheet's second frame, magnified: its left edge reads the first frame's texels.
  auto frame = add(sheet(), 200, 380, [](Sprite& s) { s.setScale(2.3f); });
  frame->setTextureRect(Rect(64, 0, 64, 64));
  // Half out of a scroll view's clip.
  auto view = ScrollView::create({200, 150});
  view->setPosition(80, 80);
  auto clipped = Sprite::createWithTexture(cored);
  clipped->setPosition(180, 60);
  clipped->setScale(1.2f);
  view->getContainer()->addChild(clipped);
  scene->addChild(view);
  h_.runScene(scene);
  h_.advanceFrames(1);
  expectSamePixels(h_.director().lastFrame());
  // The backdrop moved: its copy is taken again.
  backdrop->setPosition(431, 566);
  h_.advanceFrames(1);
  expectSamePixels(h_.director().lastFrame());
  // Drawing less is the point: the margins and what the opaque cores hide are not shaded.
  const double pixels = GetParam().width * GetParam().height;
  EXPECT_LT(trimmed_.lastFrameStats().fragments, whole_.lastFrameStats().fragments - 0.04 * pixels);
}

// The engine's nodes draw upright, but a draw list may hold a turned quad: it is drawn through
// one scissor around what shows of it.
TEST_P(OnlyWhatShows, ATurnedSpriteDrawsTheSamePixelsTrimmedAsWhole) {
  h_.runScene(Scene::create());
  h_.advanceFrames(1);
  const TexturePtr back = noise("back", 90, 120);
  const TexturePtr cored = discPicture("turned", 160, 0.7f);
  RenderQueue queue;
  DrawCommand backdrop;
  backdrop.kind = DrawCommand::Kind::TexturedQuad;
  backdrop.texture = back.get();
  backdrop.textureRect = Rect(0, 0, 90, 120);
  backdrop.size = Size(852, 1136);
  backdrop.color = {255, 255, 255, 255};
  queue.add(backdrop);
  for (int i = 0; i < 3; ++i) {
    const float turn = 0.4f + 0.9f * static_cast<float>(i);
    DrawCommand quad;
    quad.kind = DrawCommand::Kind::TexturedQuad;
    quad.texture = cored.get();
    quad.textureRect = Rect(0, 0, 160, 160);
    quad.size = Size(160, 160);
    quad.color = {255, 255, 255, static_cast<std::uint8_t>(i == 2 ? 160 : 255)};
    quad.flipX = i == 1;
    quad.transform = {1.3f * std::cos(turn),
                      1.3f * std::sin(turn),
                      -1.3f * std::sin(turn),
                      1.3f * std::cos(turn),
                      250.0f + 200.0f * static_cast<float>(i),
                      500};
    queue.add(quad);
  }
  expectSamePixels(queue);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OnlyWhatShows,
                         ::testing::Values(Shape{500, 900}, Shape{777, 1300}, Shape{640, 640}),
                         [](const auto& shape) {
                           return std::to_string(shape.param.width) + "x" +
                                  std::to_string(shape.param.height);
                         });
