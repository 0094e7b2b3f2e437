// Every backend draws the same draw list straight into outputs of every shape a player meets, and
// the pixels say: a one-unit rule and the label 「一」 stay lit, a circle stays round, the art
// reaches the edges past the design area, and a tap at a drawn button's middle reaches it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/backends/gles/EglOffscreenContext.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

constexpr const char* kFont = "fonts/HanaMinA.ttf";
constexpr Color4B kArt{40, 150, 70, 255};
constexpr Color4B kButton{230, 20, 30, 255};
// The background picture: the 852 x 1136 design part with rows of art above and below.
constexpr int kArtWidth = 852;
constexpr int kArtHeight = 1492;

enum class Backend { SdlSoftware, SdlGpu, GlesLlvmpipe };

struct Shape {
  const char* name;
  int width, height;
};

const Shape kShapes[] = {{"639x852", 639, 852},     {"852x1136", 852, 1136},
                         {"426x568", 426, 568},     {"1080x1920", 1080, 1920},
                         {"1080x2400", 1080, 2400}, {"1440x3120", 1440, 3120},
                         {"1920x1080", 1920, 1080}};

TexturePtr picture(const std::string& key, int w, int h, Color4B c, bool disc) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) - 0.5f;
      const bool inside = !disc || dx * dx + dy * dy <= 0.25f;
      std::uint8_t* p = rgba.data() + static_cast<std::size_t>(y * w + x) * 4;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = inside ? c.a : 0;
    }
  }
  return std::make_shared<Texture2D>(key, w, h, std::move(rgba));
}

struct Frame {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  Color4B at(int x, int y) const {
    const std::uint8_t* p = rgba.data() + static_cast<std::size_t>(y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

// The SDL renderer on an accelerated SDL renderer of SDL's offscreen video driver, where it
// finds an OpenGL driver; null where it does not.
struct SdlGpu {
  SDL_Window* window = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<SdlRenderer> renderer;
  SdlGpu(int w, int h) {
    // Started once and left running: quitting would unload the GL driver, and what it keeps
    // would then be reported as leaked from a module no longer there.
    static const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!video) return;
    window = SDL_CreateWindow("sizes", 0, 0, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (window) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    int ow = 0, oh = 0;
    if (sdl && SDL_GetRendererOutputSize(sdl, &ow, &oh) == 0 && ow == w && oh == h) {
      renderer = std::make_unique<SdlRenderer>(sdl);
    }
  }
  ~SdlGpu() {
    renderer.reset();
    if (sdl) SDL_DestroyRenderer(sdl);
    if (window) SDL_DestroyWindow(window);
  }
};

class OutputSizes : public ::testing::TestWithParam<std::tuple<Backend, Shape>> {
 protected:
  void SetUp() override {
    const Shape shape = std::get<1>(GetParam());
    h_.director().setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight, 639);
    h_.director().setFrameSize({static_cast<float>(shape.width), static_cast<float>(shape.height)});
    const Size win = h_.director().getWinSize();
    auto scene = Scene::create();
    auto art = Sprite::createWithTexture(picture("art", kArtWidth, kArtHeight, kArt, false));
    art->setScale(std::max(win.width / kArtWidth, 1.0f));
    art->setPosition(win.width / 2, win.height / 2);
    scene->addChild(art);
    rule_ = LayerColor::create({255, 255, 255, 255}, 300, 1);
    rule_->setPosition(win.width / 2 - 150, 700.3f);
    scene->addChild(rule_);
    label_ = Label::create("一", kFont, 30);
    label_->setPosition(win.width / 2, 420);
    scene->addChild(label_);
    moon_ = Sprite::createWithTexture(picture("moon", 160, 160, {255, 255, 255, 255}, true));
    moon_->setPosition(win.width / 2 - 120, 950);
    scene->addChild(moon_);
    auto face = Sprite::createWithTexture(picture("button", 120, 60, kButton, false));
    auto item = MenuItem::create(face, Sprite::createWithTexture(face->getTexture()));
    item->setCallback([this](MenuItem&) { ++taps_; });
    item->setPosition(win.width / 2 + 150, 200);
    scene->addChild(Menu::create(item));
    h_.runScene(scene);
    h_.advanceFrames(1);
  }

  // The frame drawn by the backend at the output's size; false when the backend is not here.
  bool draw(Frame& frame) {
    const Shape shape = std::get<1>(GetParam());
    const FrameTransform t = h_.director().getFrameTransform();
    const RenderQueue& queue = h_.director().lastFrame();
    switch (std::get<0>(GetParam())) {
      case Backend::SdlSoftware: {
        SdlOffscreen out;
        if (!out.isReady()) return false;
        out.renderer().drawFrame(queue, t);
        return out.renderer().readFrame(frame.rgba, frame.width, frame.height);
      }
      case Backend::SdlGpu: {
#if defined(__SANITIZE_ADDRESS__)
        // The GL driver SDL loads for the window keeps allocations it frees only when it is
        // unloaded, and then reports them from a module no longer there; ours are checked by the
        // other backends' runs of the same frame.
        __lsan::ScopedDisabler driverAllocations;
#endif
        SdlGpu gpu(shape.width, shape.height);
        if (!gpu.renderer) return false;
        gpu.renderer->drawFrame(queue, t);
        return gpu.renderer->readFrame(frame.rgba, frame.width, frame.height);
      }
      case Backend::GlesLlvmpipe: {
        EglOffscreenContext context(shape.width, shape.height);
        if (!context.isReady()) return false;
        GlesRenderer gles;
        gles.drawFrame(queue, t);
        return gles.readFrame(frame.rgba, frame.width, frame.height);
      }
    }
    return false;
  }

  // The output pixels of a node's box, clamped to the frame.
  void box(const Node& node, const Frame& f, int& x0, int& y0, int& x1, int& y1) {
    const Rect r = h_.director().getFrameTransform().toPixels(node.getWorldBoundingBox());
    x0 = std::clamp(static_cast<int>(std::floor(r.minX())) - 2, 0, f.width - 1);
    y0 = std::clamp(static_cast<int>(std::floor(r.minY())) - 2, 0, f.height - 1);
    x1 = std::clamp(static_cast<int>(std::ceil(r.maxX())) + 2, 0, f.width - 1);
    y1 = std::clamp(static_cast<int>(std::ceil(r.maxY())) + 2, 0, f.height - 1);
  }

  GameHarness h_;
  std::shared_ptr<LayerColor> rule_;
  std::shared_ptr<Label> label_;
  std::shared_ptr<Sprite> moon_;
  int taps_ = 0;
};

// Clearly brighter than the art under it: a white stroke covering at least about half a pixel.
bool isLight(Color4B c) {
  return c.r > kArt.r + 70 && c.b > kArt.b + 70;
}

TEST_P(OutputSizes, ThinStrokesStayLitCirclesStayRoundArtReachesTheEdgesTapsLand) {
  Frame f;
  if (!draw(f)) GTEST_SKIP() << "this backend is not on this machine";
  const Shape shape = std::get<1>(GetParam());
  ASSERT_EQ(f.width, shape.width);
  ASSERT_EQ(f.height, shape.height);

  // The one-unit rule: a lit row along its whole length.
  int x0, y0, x1, y1;
  box(*rule_, f, x0, y0, x1, y1);
  int litRows = 0;
  for (int y = y0; y <= y1; ++y) {
    int lit = 0;
    for (int x = x0; x <= x1; ++x) lit += isLight(f.at(x, y)) ? 1 : 0;
    if (lit >= (x1 - x0) * 8 / 10) ++litRows;
  }
  EXPECT_GE(litRows, 1) << "the rule";

  // 「一」: its stroke lit across most of the glyph's width.
  box(*label_, f, x0, y0, x1, y1);
  int longest = 0;
  for (int y = y0; y <= y1; ++y) {
    int run = 0;
    for (int x = x0; x <= x1; ++x) {
      run = isLight(f.at(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  const float scale = h_.director().getContentScale();
  EXPECT_GE(static_cast<float>(longest), 20 * scale) << "the stroke of 一";

  // The moon: as wide as it is tall.
  box(*moon_, f, x0, y0, x1, y1);
  int left = f.width, right = -1, top = f.height, bottom = -1;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (!isLight(f.at(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_NEAR(right - left, bottom - top, 1.0) << "a circle stays a circle";
  EXPECT_NEAR(static_cast<float>(right - left + 1), 160 * scale, 2.0f);

  // Past the design area (the bands of a tall shape) the art shows, not black.
  const Rect view = h_.director().getViewport();
  for (const int y : {0, f.height - 1}) {
    for (const int x : {0, f.width / 2, f.width - 1}) {
      const Color4B c = f.at(x, y);
      EXPECT_NEAR(c.g, kArt.g, 2) << "at " << x << "," << y << " (design area from y "
                                  << view.minY() << ")";
    }
  }

  // A tap at the middle of the button's drawn pixels reaches it.
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const Color4B c = f.at(x, y);
      if (c.r > 200 && c.g < 60 && c.b < 80) {
        sx += x + 0.5;
        sy += y + 0.5;
        ++n;
      }
    }
  }
  ASSERT_GT(n, 0) << "the button is drawn";
  const Vec2 at = h_.director().convertFramePointToDesign(
      {static_cast<float>(sx / n), static_cast<float>(sy / n)});
  h_.tap(at);
  h_.advanceFrames(1);
  EXPECT_EQ(taps_, 1) << "tapped at (" << at.x << ", " << at.y << ")";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Backend, Shape>>& param) {
  const char* backends[] = {"SdlSoftware", "SdlGpu", "GlesLlvmpipe"};
  return std::string(backends[static_cast<int>(std::get<0>(param.param))]) + "_" +
         std::string(std::get<1>(param.param).name);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSizes,
                         ::testing::Combine(::testing::Values(Backend::SdlSoftware, Backend::SdlGpu,
                                                              Backend::GlesLlvmpipe),
                                            ::testing::ValuesIn(kShapes)),
                         caseName);

}  // namespace
