/*
 * Checks that the OpenGL ES renderer paints the same pictures as the SDL one and keeps its
 * textures in order. A test builds a scene, lets the harness run a frame so that the director has
 * a render queue, and hands that queue to the renderer. The parameterised suite draws one queue
 * with both renderers and compares the pixels read back; the other tests look at the renderer's
 * counters, single pixels, GL names or the memory of the process. Drawing needs a live context, so
 * both fixtures own one and skip their tests when it is not ready.
 */
#include "engine/backends/gles/GlesRenderer.h"

#include <GLES2/gl2.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
// Clang reports the sanitizer through __has_feature, while GCC defines this macro itself. The two
// #if lines stay nested because a compiler without __has_feature could not parse the call, even
// after a defined() && on the same line.
#define __SANITIZE_ADDRESS__ 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Comes from the AddressSanitizer runtime, so it links only in such builds; C linkage makes the
// symbol's name match.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/gles/EglOffscreenContext.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/ScrollView.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

constexpr Color4B kBackdrop{30, 60, 90, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};

// A picture of four coloured quarters, so that flips and texture rects show.
TexturePtr quarters(const std::string& key, int w, int h) {
  // Indexed by row half, then column half: red and green in the first rows, blue and a
  // half-transparent yellow in the last. No two quarters are alike, so a flip along either axis
  // changes the picture.
  const Color4B colours[4] = {kRed, {0, 200, 0, 255}, kBlue, {250, 220, 0, 128}};
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // In a 120 by 80 picture, texel (60, 0) gives 0 + 1, green, and texel (0, 40) gives 2 + 0,
      // blue.
      const Color4B c = colours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y * w + x)) * 4;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  return std::make_shared<Texture2D>(key, w, h, std::move(rgba));
}

// With every texel alike, filtering cannot change the colour inside the quad, which leaves only
// its edges open to small differences.
TexturePtr solid(const std::string& key, int w, int h, Color4B c) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = c.r;
    rgba[i + 1] = c.g;
    rgba[i + 2] = c.b;
    rgba[i + 3] = c.a;
  }
  return std::make_shared<Texture2D>(key, w, h, std::move(rgba));
}

std::shared_ptr<Scene> onBackdrop() {
  auto scene = Scene::create();
  // Order -1 keeps the backdrop under the children that the cases add later without an order.
  scene->addChild(LayerColor::create(kBackdrop, 852, 1136), -1);
  return scene;
}

struct DrawCase {
  // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
  const char* name;
  // A function and not a finished scene: kCases is initialised before main, when no fixture or
  // harness exists yet. The test calls it once its own harness is up.
  std::function<std::shared_ptr<Scene>()> build;
};

const DrawCase kCases[] = {
    {"ColourLayers",
     [] {
       auto scene = onBackdrop();
       auto half = LayerColor::create({255, 255, 255, 128}, 300, 200);
       half->setPosition(100, 100);
       scene->addChild(half);
       scene->addChild(LayerColor::create({200, 40, 40, 255}, 100, 700));
       return scene;
     }},
    {"SpritesWithRectsFlipsAndAnchors",
     [] {
       auto scene = onBackdrop();
       const TexturePtr picture = quarters("quarters", 120, 80);
       auto plain = Sprite::createWithTexture(picture);
       plain->setPosition(150, 900);
       scene->addChild(plain);
       auto flipped = Sprite::createWithTexture(picture);
       flipped->setPosition(400, 900);
       flipped->setFlippedX(true);
       flipped->setFlippedY(true);
       scene->addChild(flipped);
       auto mirrored = Sprite::createWithTexture(picture);
       mirrored->setPosition(650, 900);
       // Mirrors through the node's scale instead of the flip flags used above, so both ways of
       // turning a picture over are compared.
       mirrored->setScaleX(-1);
       scene->addChild(mirrored);
       auto part = Sprite::createWithTexture(picture);
       part->setTextureRect(Rect(60, 0, 60, 40));  // the green quarter only
       part->setAnchorPoint({0, 0});
       part->setPosition(100, 600);
       // Anchored at its corner, the 60 by 40 part grows to 180 by 120 and reaches from (100, 600)
       // to (280, 720).
       part->setScale(3);
       scene->addChild(part);
       return scene;
     }},
    {"TintOpacityAndScale",
     [] {
       auto scene = onBackdrop();
       auto tinted = Sprite::createWithTexture(solid("white", 100, 100, kWhite));
       tinted->setPosition(200, 800);
       tinted->setColor({255, 128, 0});
       scene->addChild(tinted);
       auto faded = Sprite::createWithTexture(solid("blue", 200, 200, kBlue));
       faded->setPosition(500, 800);
       faded->setOpacity(100);
       scene->addChild(faded);
       auto grown = Sprite::createWithTexture(quarters("grown", 160, 160));
       grown->setPosition(400, 400);
       grown->setScale(1.5f);
       // Node opacity and texel alpha work together here: in the yellow quarter 128 * 200 / 255
       // leaves an alpha of about 100.
       grown->setOpacity(200);
       scene->addChild(grown);
       return scene;
     }},
    {"ALabelAndABar",
     [] {
       auto scene = onBackdrop();
       auto label = Label::create("日本語のラベル", "fonts/HanaMinA.ttf", 40, Size(600, 100),
                                  TextHAlignment::Right, TextVAlignment::Center);
       label->setAnchorPoint({0, 0});
       label->setPosition(100, 600);
       label->setColor({255, 240, 160});
       scene->addChild(label);
       auto bar = ProgressTimer::create(Sprite::createWithTexture(solid("bar", 400, 40, kWhite)));
       bar->setBarChangeRate({1, 0});
       bar->setMidpoint({0, 0});
       // 37 percent of a 400 wide picture is 148, so the cut falls inside the picture and not at
       // an end.
       bar->setPercentage(37);
       bar->setPosition(426, 300);
       scene->addChild(bar);
       return scene;
     }},
    {"NestedClippedScrollViews",
     [] {
       auto scene = onBackdrop();
       auto outer = ScrollView::create({300, 300});
       outer->setPosition(100, 300);
       auto big = Sprite::createWithTexture(quarters("big", 600, 600));
       big->setAnchorPoint({0, 0});
       big->setPosition(-150, -150);
       outer->getContainer()->addChild(big);
       // Starting at 150, a 200 wide view ends at 350, 50 past the outer view's 300. The red
       // picture must therefore be cut by both clips, not by the inner one alone.
       auto inner = ScrollView::create({200, 100});
       inner->setPosition(150, 150);  // sticks out of the outer view
       auto red = Sprite::createWithTexture(solid("red", 400, 400, kRed));
       red->setAnchorPoint({0, 0});
       red->setPosition(-100, -100);
       inner->getContainer()->addChild(red);
       outer->getContainer()->addChild(inner);
       scene->addChild(outer);
       // Covers 40 to 80 on both axes, clear of the outer view that starts at (100, 300). It is
       // added last, so a clip left switched on after the scroll views would hide it.
       auto after = Sprite::createWithTexture(solid("after", 40, 40, kWhite));
       after->setPosition(60, 60);
       scene->addChild(after);
       return scene;
     }},
};

struct Comparison {
  double meanDifference = 0;     // per channel, 0..255
  double differingFraction = 0;  // pixels with a channel off by more than 24
};

Comparison compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Comparison c;
  // Pictures that cannot be compared count as wholly different, which fails both limits and keeps
  // the divisions below away from zero pixels.
  if (a.size() != b.size() || a.empty()) return {255, 1};
  std::size_t differing = 0;
  double total = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    int worst = 0;
    // Alpha is left out; only the red, green and blue that show are compared.
    for (std::size_t k = 0; k < 3; ++k) {
      const int d = std::abs(int(a[i + k]) - int(b[i + k]));
      total += d;
      worst = std::max(worst, d);
    }
    // A pixel counts once, by its worst channel: off by 30 in red alone it counts, off by 24 in
    // all three it does not, though both add to the mean.
    if (worst > 24) ++differing;
  }
  const double pixels = static_cast<double>(a.size() / 4);
  c.meanDifference = total / (pixels * 3);
  c.differingFraction = static_cast<double>(differing) / pixels;
  return c;
}

class GlesRendererTest : public ::testing::TestWithParam<DrawCase> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so a machine without OpenGL ES
    // reports a skip and not a failure.
    if (!context_.isReady()) GTEST_SKIP() << "no OpenGL ES: " << context_.why();
  }

  EglOffscreenContext context_{64, 64};
  GameHarness h_;
};

}  // namespace

// Edges may fall on neighbouring pixels and filtering differs a little between the two; the
// pictures must otherwise agree.
TEST_P(GlesRendererTest, DrawsAsTheSdlRendererDoes) {
  h_.runScene(GetParam().build());
  h_.advanceFrames(1);
  // Both renderers get this same queue with no frame advanced in between, so a difference in the
  // pixels comes from the drawing and not from the scene.
  const RenderQueue& queue = h_.director().lastFrame();
  const Size size = h_.director().getWinSize();

  GlesRenderer gles;
  gles.drawFrame(queue, size);
  std::vector<std::uint8_t> glesPixels;
  int gw = 0, gh = 0;
  ASSERT_TRUE(gles.readFrame(glesPixels, gw, gh));

  SdlOffscreen sdl;
  ASSERT_TRUE(sdl.isReady());
  sdl.renderer().drawFrame(queue, size);
  std::vector<std::uint8_t> sdlPixels;
  int sw = 0, sh = 0;
  ASSERT_TRUE(sdl.renderer().readFrame(sdlPixels, sw, sh));

  // compare() sees only byte counts, and a 100 by 200 picture has as many as a 200 by 100 one, so
  // the sides are checked first.
  ASSERT_EQ(gw, sw);
  ASSERT_EQ(gh, sh);
  const Comparison c = compare(glesPixels, sdlPixels);
  EXPECT_LT(c.meanDifference, 1.0) << GetParam().name;
  // On an 852 by 1136 picture this allows about 3871 pixels.
  EXPECT_LT(c.differingFraction, 0.004) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(DrawCases, GlesRendererTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

namespace {

// Members are destroyed in reverse order, so renderer_ goes while context_ is still alive; keep it
// declared after the context.
class GlesRendererFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!context_.isReady()) GTEST_SKIP() << "no OpenGL ES: " << context_.why();
  }
  // Advances a frame first, so that changes made to the scene since the last call reach the queue.
  // The renderer's frame counters then describe this draw alone.
  void draw() {
    h_.advanceFrames(1);
    renderer_.drawFrame(h_.director().lastFrame(), h_.director().getWinSize());
  }

  EglOffscreenContext context_{100, 200};
  GameHarness h_;
  GlesRenderer renderer_;
};

}  // namespace

TEST_F(GlesRendererFixture, SpritesOfOneTextureGoInOneDrawCall) {
  auto scene = onBackdrop();
  // Made once, outside the loop: a picture per sprite would be fifty textures, which could not
  // share a draw call.
  const TexturePtr picture = solid("one", 10, 10, kRed);
  for (int i = 0; i < 50; ++i) {
    auto s = Sprite::createWithTexture(picture);
    s->setPosition(20.0f + 10.0f * static_cast<float>(i), 500);
    scene->addChild(s);
  }
  h_.runScene(scene);
  draw();
  // The backdrop, then every sprite.
  EXPECT_EQ(renderer_.lastFrameStats().drawCalls, 2u);
  // Only the shared picture is uploaded; the backdrop is a plain colour layer and adds no upload.
  EXPECT_EQ(renderer_.lastFrameStats().uploads, 1u);
}

TEST_F(GlesRendererFixture, TexturesAreFreedWhenTheyGoAndUploadedAgainAfterTheContextIsLost) {
  auto scene = Scene::create();
  auto a = Sprite::createWithTexture(solid("a", 10, 10, kRed));
  auto b = Sprite::createWithTexture(solid("b", 10, 10, kBlue));
  scene->addChild(a);
  scene->addChild(b);
  h_.runScene(scene);
  draw();
  EXPECT_EQ(renderer_.uploadedTextureCount(), 2u);
  b->removeFromParent();
  // Both the scene's reference and this one must go before the sprite lets go of its texture. The
  // next draw is where the count is seen to drop.
  b.reset();
  draw();
  EXPECT_EQ(renderer_.uploadedTextureCount(), 1u);
  renderer_.forgetGpuObjects();
  draw();
  // Only the first sprite is left in the scene, so one upload brings everything back.
  EXPECT_EQ(renderer_.lastFrameStats().uploads, 1u);
}

// The frame goes straight to the surface through the director's transform: letterboxed on a
// shape taller than the design area, the bands showing the background.
TEST_F(GlesRendererFixture, FramesGoStraightToTheSurfaceLetterboxed) {
  h_.director().setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight, 639);
  // Matches the fixture's 100 by 200 surface, which is also the size expected from readFrame
  // below.
  h_.director().setFrameSize({100, 200});
  auto scene = Scene::create();
  // With 639 units across 100 pixels the scale is about 0.156, so the 1136 units of height take
  // some 178 of the 200 rows and leave about 22 for the bands.
  scene->addChild(LayerColor::create(kBlue, 639, 568));  // the lower half
  h_.runScene(scene);
  h_.advanceFrames(1);
  const FrameTransform frame = h_.director().getFrameTransform();
  renderer_.drawFrame(h_.director().lastFrame(), frame, {10, 20, 30});
  std::vector<std::uint8_t> px;
  int w = 0, hh = 0;
  ASSERT_TRUE(renderer_.readFrame(px, w, hh));
  ASSERT_EQ(w, 100);
  ASSERT_EQ(hh, 200);
  auto at = [&](int x, int y) {  // y down
    const std::uint8_t* p = px.data() + static_cast<std::size_t>(y * w + x) * 4;
    return Color4B{p[0], p[1], p[2], p[3]};
  };
  // Design y runs up and pixel y runs down, so the lower edge has the larger pixel value and
  // bottom - middle is the layer's height in pixels.
  const float bottom = frame.toPixels(Vec2{0, 0}).y;  // the design area's lower edge
  const float middle = frame.toPixels(Vec2{0, 568}).y;
  ASSERT_GT(200 - bottom, 5) << "a band under the design area";
  // Samples stay two or three pixels off each edge, so rounding an edge to a neighbouring row does
  // not matter.
  EXPECT_EQ(at(50, static_cast<int>(bottom) - 3), kBlue);
  EXPECT_EQ(at(50, static_cast<int>(middle) + 2), kBlue);
  EXPECT_EQ(at(50, static_cast<int>(middle) - 2), (Color4B{10, 20, 30, 255}));
  EXPECT_EQ(at(50, 198), (Color4B{10, 20, 30, 255})) << "the band shows the background";
  // The clear and the layer, nothing more: no second pass over the surface.
  EXPECT_NEAR(renderer_.lastFrameStats().fragments, 100 * 200 + 100 * (bottom - middle), 200);
}

// A surface made again on a context that lives on frees what that context owns.
TEST_F(GlesRendererFixture, ASurfaceRecreatedOnALiveContextFreesItsNames) {
  auto scene = Scene::create();
  scene->addChild(Sprite::createWithTexture(solid("a", 10, 10, kRed)));
  h_.runScene(scene);
  draw();
  // The test learns the texture's name from the binding that the draw leaves behind. A draw that
  // unbound its texture at the end would stop at the assertion on zero.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  ASSERT_NE(bound, 0);
  const auto name = static_cast<GLuint>(bound);
  ASSERT_EQ(glIsTexture(name), GL_TRUE);
  renderer_.surfaceRecreated();
  EXPECT_EQ(glIsTexture(name), GL_FALSE) << "freed, not forgotten";
  draw();
  EXPECT_EQ(renderer_.lastFrameStats().uploads, 1u) << "made again when next drawn";
}

namespace {

// The memory the process holds, in bytes: its live heap under AddressSanitizer (whose quarantine
// keeps freed blocks resident a while), else its resident set.
std::size_t residentBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#endif
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  // Zero means that no reading could be had; the caller asserts a reading above zero, so a failed
  // one cannot pass for flat memory.
  if (!f) return 0;
  // The first two fields of statm are the total size and the resident size, both counted in pages.
  unsigned long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * 4096 : 0;
}

}  // namespace

// A host that keeps its context and makes the surface again, fifty times: memory stays flat
// (each cycle would otherwise leave a 4 MB picture behind in the driver) and the picture is back.
TEST_F(GlesRendererFixture, FiftySurfacesOnALiveContextKeepMemoryFlat) {
  auto scene = Scene::create();
  auto big = Sprite::createWithTexture(solid("big", 1024, 1024, kRed));
  big->setPosition(50, 100);
  scene->addChild(big);
  h_.runScene(scene);
  draw();
  // One cycle runs before the first reading, so that whatever is set aside once, on the first
  // upload or the first renewal, is already counted in it.
  renderer_.surfaceRecreated();
  draw();
  // Waits until the GL has carried out the deletes and uploads, as pending work would blur the
  // reading.
  glFinish();
  const std::size_t before = residentBytes();
  for (int cycle = 0; cycle < 50; ++cycle) {
    renderer_.surfaceRecreated();
    draw();
    glFinish();
  }
  const std::size_t after = residentBytes();
  ASSERT_GT(before, 0u);
  // Fifty pictures of 4 MiB left behind would add 200 MiB; the limit leaves room for six. The
  // sizes are unsigned, so the message uses std::min to keep a shrinking process from wrapping
  // round to a huge number.
  EXPECT_LT(after, before + 24u * 1024u * 1024u)
      << "grew by " << (after - std::min(after, before)) / 1024 << " KiB";
  EXPECT_EQ(renderer_.lastFrameStats().uploads, 1u) << "the picture is back";
  // After 51 renewals the count is still one: the entry is replaced each time and does not pile
  // up.
  EXPECT_EQ(renderer_.uploadedTextureCount(), 1u);
}
