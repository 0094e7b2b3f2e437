/*
 * Draws small scenes with the SDL renderer into an offscreen target and checks single pixels of
 * the result, together with the renderer's counters for uploads, live textures and skipped
 * pictures. The usual path is to build a scene, run it in the harness and call the fixture's draw,
 * which advances one frame, renders its queue and returns the pixels. Probes are written in design
 * units with y up, so they can be compared directly with node positions. Harness and renderer last
 * for a whole test, which lets several draws in a row show when textures are uploaded, kept and
 * freed.
 */
#include "engine/backends/sdl/SdlRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/media/ImageDecoder.h"
#include "engine/media/SpriteSheet.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/ScrollView.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using namespace media_testing;
using testing_support::GameHarness;

namespace {

constexpr Color4B kBackdrop{30, 60, 90, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};

// A picture in one colour, or with a left half and a right half.
TexturePtr halves(const std::string& key, int w, int h, Color4B left, Color4B right) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // With an odd width the middle column belongs to the right half: for w = 5 the left half is
      // x 0 and 1.
      const Color4B c = x < w / 2 ? left : right;
      std::uint8_t* p = rgba.data() + static_cast<std::size_t>((y * w + x) * 4);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  return std::make_shared<Texture2D>(key, w, h, std::move(rgba));
}

TexturePtr solid(const std::string& key, int w, int h, Color4B c) {
  return halves(key, w, h, c, c);
}

// A drawn frame, read in design units with y up.
struct Frame {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;

  Color4B at(float x, float y) const {
    // The rows are stored top first, so y is turned over: in a frame 1136 high, y = 10 reads row
    // 1125. Fractions are cut off. y has to stay below height, as y equal to height would give row
    // -1. One unit is one pixel only while the frame has the design size.
    return pixelAt(rgba, width, static_cast<int>(x), height - 1 - static_cast<int>(y));
  }
  // Whether any pixel of the rectangle (design units, y up) is near `c`.
  bool anyNear(Rect r, Color4B c, int tolerance) const {
    // The upper bounds are exclusive, so {400, 630, 300, 40} looks at x 400..699 and y 630..669.
    // An empty rectangle finds nothing.
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
      for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
        const Color4B p = at(static_cast<float>(x), static_cast<float>(y));
        if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
            std::abs(p.b - c.b) <= tolerance) {
          return true;
        }
      }
    }
    return false;
  }
};

::testing::AssertionResult near(Color4B got, Color4B want, int tolerance = 3) {
  // Alpha is not compared. The small default tolerance absorbs rounding in blending and scaling,
  // and the failure text gives both colours because EXPECT_TRUE alone would only say false.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") want ("
         << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
}

class SdlRendererTest : public ::testing::Test {
 protected:
  Frame draw() {
    h_.advanceFrames(1);
    offscreen_.renderer().drawFrame(h_.director().lastFrame(), h_.director().getWinSize());
    Frame f;
    // An ASSERT macro can't be used in a function that returns a value, so a failed read is
    // recorded and the frame is still returned.
    EXPECT_TRUE(offscreen_.renderer().readFrame(f.rgba, f.width, f.height));
    return f;
  }

  // Declared before the renderer, so the renderer is destroyed first, while the engine is still
  // there.
  GameHarness h_;
  SdlOffscreen offscreen_;
};

}  // namespace

TEST_F(SdlRendererTest, TheFrameIsTheWindowInDesignUnits) {
  ASSERT_TRUE(offscreen_.isReady());
  h_.runScene(Scene::create());
  const Frame f = draw();
  EXPECT_EQ(f.width, 852);
  EXPECT_EQ(f.height, 1136);
  EXPECT_TRUE(near(f.at(10, 10), {0, 0, 0, 255}));  // nothing drawn: black
}

// The fixed scene of the render test: a colour layer, a sheet sprite, a Japanese label in a
// box and a half-filled bar, written to a PNG offscreen and read back.
TEST_F(SdlRendererTest, AFixedSceneDrawsWhereAndAsItShould) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images");
  // Sheet: a red frame at (0,0) and a blue one at (64,0), each 64 x 32.
  writePng(data / "Images/image.png", 128, 32, [](int x, int) {
    return x < 64 ? Color4B{255, 0, 0, 255} : Color4B{0, 0, 255, 255};
  });
  // The blue frame starts at x 64, exactly where the picture changes colour, so a frame rectangle
  // read wrongly would show red in the sprite.
  writeText(data / "Images/image.plist",
            "<plist><dict><key>frames</key><dict>"
            "<key>red.png</key><dict><key>frame</key><string>{{0,0},{64,32}}</string></dict>"
            "<key>blue.png</key><dict><key>frame</key><string>{{64,0},{64,32}}</string></dict>"
            "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
            "<key>textureFileName</key><string>image.png</string></dict></dict></plist>");
  ResourcePaths paths(data.path());
  // Lets the bare name image.plist be found in the Images folder.
  paths.setSearchPaths({"Images"});
  // Has to come before the sheet is added, because the sheet's picture is then loaded through the
  // texture cache.
  installImageLoader(h_.engine().textureCache(), paths);
  ASSERT_EQ(addSpriteFramesWithFile(paths, "image.plist", h_.engine().textureCache(),
                                    h_.engine().spriteFrameCache()),
            2u);

  auto scene = Scene::create();
  scene->addChild(LayerColor::create(kBackdrop, 852, 1136), -1);
  // Looked up by frame name alone, which works only after the sheet has been added.
  auto blue = Sprite::createWithSpriteFrameName("blue.png");
  blue->setPosition(200, 900);  // covers x 168..232, y 884..916
  blue->setScale(2);            // now x 136..264, y 868..932
  scene->addChild(blue);
  auto label = Label::create("日本語のラベル", "fonts/HanaMinA.ttf", 40, Size(600, 100),
                             TextHAlignment::Right, TextVAlignment::Center);
  label->setAnchorPoint({0, 0});
  label->setPosition(100, 600);  // box x 100..700, y 600..700
  scene->addChild(label);
  auto bar = ProgressTimer::create(Sprite::createWithTexture(solid("bar", 400, 40, kWhite)));
  // Change along x only, starting from the left edge.
  bar->setBarChangeRate({1, 0});
  bar->setMidpoint({0, 0});
  bar->setPercentage(50);
  bar->setPosition(426, 300);  // x 226..626, y 280..320; filled 226..426
  scene->addChild(bar);
  h_.runScene(scene);

  draw();
  ScratchFolder out;
  // Saves what the draw just before produced. Checking the decoded file instead of the frame in
  // memory also tests the PNG writing, including its row order.
  ASSERT_TRUE(offscreen_.renderer().saveFrame(out / "frame.png"));
  const TexturePtr png = loadImageFile(out / "frame.png", "frame.png");
  ASSERT_TRUE(png);
  const Frame f{png->pixels(), png->width(), png->height()};
  ASSERT_EQ(f.width, 852);

  EXPECT_TRUE(near(f.at(20, 20), kBackdrop));
  // The sprite, scaled about its centre.
  EXPECT_TRUE(near(f.at(200, 900), kBlue));
  // These two probes lie 4 units inside opposite corners of the doubled sprite. At its unscaled
  // size, x 168..232, it would reach neither.
  EXPECT_TRUE(near(f.at(140, 870), kBlue));
  EXPECT_TRUE(near(f.at(260, 930), kBlue));
  // The next two probes lie just outside, 6 units left of x 136 and 4 units above y 932, so a
  // sprite drawn too large fails as well.
  EXPECT_TRUE(near(f.at(130, 900), kBackdrop));
  EXPECT_TRUE(near(f.at(200, 936), kBackdrop));
  // The label: white ink in the right part of its box, vertically centred, none elsewhere.
  EXPECT_TRUE(f.anyNear({400, 630, 300, 40}, kWhite, 40));
  // Seven full-width glyphs at size 40 take about 280 units, so right-aligned ink starts near x
  // 420. Left-aligned ink would start at x 100 and fall into this area.
  EXPECT_FALSE(f.anyNear({100, 600, 150, 100}, kWhite, 40))
      << "right-aligned text has no ink at the left";
  EXPECT_FALSE(f.anyNear({100, 690, 600, 10}, kWhite, 40)) << "centred text has no ink at the top";
  // The strip directly below the box, where text set too low would show.
  EXPECT_FALSE(f.anyNear({100, 560, 600, 40}, kWhite, 40));
  // The bar: the left half filled.
  EXPECT_TRUE(near(f.at(230, 300), kWhite));
  // This probe and the next stand 6 units either side of the fill edge at x 426, so the edge is
  // pinned to a narrow range.
  EXPECT_TRUE(near(f.at(420, 300), kWhite));
  EXPECT_TRUE(near(f.at(432, 300), kBackdrop));
  // Still inside the bar's full extent: the unfilled part draws nothing and the backdrop shows
  // through.
  EXPECT_TRUE(near(f.at(620, 300), kBackdrop));
}

TEST_F(SdlRendererTest, FlipTintOpacityAndZOrder) {
  auto scene = Scene::create();
  // Opaque black below everything makes blended results easy to predict.
  scene->addChild(LayerColor::create({0, 0, 0, 255}, 852, 1136), -1);
  const TexturePtr redBlue = halves("rb", 100, 50, kRed, kBlue);
  struct Placed {
    float x;
    bool flipX;
    float scaleX;
  };
  // Plain, flipped, and mirrored by a negative scale: the halves swap.
  for (const Placed& p : {Placed{100, false, 1}, Placed{300, true, 1}, Placed{500, false, -1}}) {
    auto s = Sprite::createWithTexture(redBlue);
    s->setPosition(p.x, 1000);
    // A flip swaps the halves inside the sprite's own rectangle: the one at x 300 still covers
    // 250..350, now with blue on the left.
    s->setFlippedX(p.flipX);
    // A negative scale turns the sprite about its centred anchor, so it too stays in place, at
    // 450..550.
    s->setScaleX(p.scaleX);
    scene->addChild(s);
  }
  auto tinted = Sprite::createWithTexture(solid("white", 50, 50, kWhite));
  // The tint is multiplied with the texture, so white takes on exactly the tint colour.
  tinted->setColor({0, 255, 0});
  tinted->setPosition(100, 800);
  scene->addChild(tinted);
  auto faded = Sprite::createWithTexture(solid("white2", 50, 50, kWhite));
  // Over black this gives 255 * 128 / 255 = 128 in each channel.
  faded->setOpacity(128);
  faded->setPosition(300, 800);
  scene->addChild(faded);
  // z-order beats insertion order; equal z keeps insertion order.
  auto top = Sprite::createWithTexture(solid("top", 60, 60, kRed));
  auto under = Sprite::createWithTexture(solid("under", 60, 60, kBlue));
  top->setPosition(100, 600);
  under->setPosition(100, 600);
  // Added before the blue one but with the higher z, so red must win. Drawing in insertion order
  // would leave blue on top.
  scene->addChild(top, 2);
  scene->addChild(under, 1);
  auto first = Sprite::createWithTexture(solid("first", 60, 60, kRed));
  auto second = Sprite::createWithTexture(solid("second", 60, 60, kBlue));
  first->setPosition(300, 600);
  second->setPosition(300, 600);
  // Same z and same place: the one added later is drawn later, so blue covers red.
  scene->addChild(first, 1);
  scene->addChild(second, 1);
  // A translucent colour layer over a white sprite.
  auto base = Sprite::createWithTexture(solid("base", 60, 60, kWhite));
  base->setPosition(500, 600);
  scene->addChild(base, 1);
  auto veil = LayerColor::create({0, 0, 255, 128}, 60, 60);
  // A colour layer is placed by its lower-left corner and a sprite by its centre, so (470, 570)
  // puts the veil exactly over the 60 x 60 sprite at (500, 600). White keeps 127 of 255 in red and
  // green, while blue stays 255.
  veil->setPosition(470, 570);
  scene->addChild(veil, 3);
  h_.runScene(scene);
  const Frame f = draw();

  EXPECT_TRUE(near(f.at(70, 1000), kRed));
  EXPECT_TRUE(near(f.at(130, 1000), kBlue));
  EXPECT_TRUE(near(f.at(270, 1000), kBlue));
  EXPECT_TRUE(near(f.at(330, 1000), kRed));
  EXPECT_TRUE(near(f.at(470, 1000), kBlue));
  EXPECT_TRUE(near(f.at(530, 1000), kRed));
  EXPECT_TRUE(near(f.at(100, 800), {0, 255, 0, 255}));
  EXPECT_TRUE(near(f.at(300, 800), {128, 128, 128, 255}, 4));
  EXPECT_TRUE(near(f.at(100, 600), kRed));
  EXPECT_TRUE(near(f.at(300, 600), kBlue));
  EXPECT_TRUE(near(f.at(500, 600), {127, 127, 255, 255}, 4));
}

TEST_F(SdlRendererTest, AScrollViewClipsItsContentToItsView) {
  auto scene = Scene::create();
  auto view = ScrollView::create({200, 100});
  view->setPosition(100, 400);  // the view: x 100..300, y 400..500
  auto tall = Sprite::createWithTexture(solid("tall", 400, 600, kRed));
  tall->setAnchorPoint({0, 0});
  // In the scene the content covers x 0..400 and y 150..750.
  tall->setPosition(-100, -250);  // reaches far outside the view on every side
  view->getContainer()->addChild(tall);
  scene->addChild(view);
  auto after = Sprite::createWithTexture(solid("after", 20, 20, kBlue));
  after->setPosition(50, 50);  // drawn after the view: not clipped
  scene->addChild(after);
  h_.runScene(scene);
  const Frame f = draw();

  EXPECT_TRUE(near(f.at(101, 401), kRed));
  EXPECT_TRUE(near(f.at(298, 498), kRed));
  // Each point is 2 units outside one edge of the view but well inside the content, so it would be
  // red without clipping.
  for (const Vec2 p : {Vec2{98, 450}, Vec2{302, 450}, Vec2{200, 398}, Vec2{200, 502}}) {
    EXPECT_TRUE(near(f.at(p.x, p.y), {0, 0, 0, 255})) << p.x << "," << p.y;
  }
  EXPECT_TRUE(near(f.at(50, 50), kBlue));
}

TEST_F(SdlRendererTest, TexturesUploadOnceAndAreFreedWhenTheyGo) {
  auto scene = Scene::create();
  auto a = Sprite::createWithTexture(solid("a", 10, 10, kRed));
  auto b = Sprite::createWithTexture(solid("b", 10, 10, kBlue));
  scene->addChild(a);
  scene->addChild(b);
  h_.runScene(scene);
  draw();
  EXPECT_EQ(offscreen_.renderer().lastFrameStats().uploads, 2u);
  draw();
  // Upload counts are per frame: the second frame finds both textures in place and sends nothing.
  EXPECT_EQ(offscreen_.renderer().lastFrameStats().uploads, 0u);
  EXPECT_EQ(offscreen_.renderer().uploadedTextureCount(), 2u);

  // The parent and the local pointer both hold the sprite, and the sprite holds the only reference
  // to its texture. Once both are gone, the next draw drops the GPU copy.
  b->removeFromParent();
  b.reset();
  draw();
  EXPECT_EQ(offscreen_.renderer().uploadedTextureCount(), 1u);

  // A label's old picture goes when its text changes.
  auto label = Label::create("一", "fonts/HanaMinA.ttf", 20);
  scene->addChild(label);
  draw();
  EXPECT_EQ(offscreen_.renderer().uploadedTextureCount(), 2u);
  label->setString("二");
  draw();
  draw();
  // Sprite a and the label's new picture. A count of 3 would mean the old picture had been kept.
  EXPECT_EQ(offscreen_.renderer().uploadedTextureCount(), 2u);
}

TEST_F(SdlRendererTest, RemovingASheetFromTheCachesFreesItsGpuCopy) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images");
  writePng(data / "Images/image.png", 16, 16, [](int, int) { return Color4B{9, 9, 9, 255}; });
  // This sheet has no metadata naming its picture, so image.png can only be found through the name
  // of the plist.
  writeText(data / "Images/image.plist",
            "<plist><dict><key>frames</key><dict><key>f.png</key><dict><key>frame</key>"
            "<string>{{0,0},{16,16}}</string></dict></dict></dict></plist>");
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});
  installImageLoader(h_.engine().textureCache(), paths);
  ASSERT_EQ(addSpriteFramesWithFile(paths, "image.plist", h_.engine().textureCache(),
                                    h_.engine().spriteFrameCache()),
            1u);
  auto scene = Scene::create();
  auto sprite = Sprite::createWithSpriteFrameName("f.png");
  scene->addChild(sprite);
  h_.runScene(scene);
  draw();
  ASSERT_EQ(offscreen_.renderer().uploadedTextureCount(), 1u);

  // Takes the frames and the picture out of the caches. The sprite still refers to the texture, so
  // the GPU copy has to survive the next draw.
  removeSpriteFramesFromFile(paths, "image.plist", h_.engine().textureCache(),
                             h_.engine().spriteFrameCache());
  draw();
  EXPECT_EQ(offscreen_.renderer().uploadedTextureCount(), 1u) << "the sprite still shows it";
  // With the sprite gone nothing refers to the sheet any more, and the count can fall to 0.
  sprite->removeFromParent();
  sprite.reset();
  draw();
  EXPECT_EQ(offscreen_.renderer().uploadedTextureCount(), 0u);
}

TEST_F(SdlRendererTest, PicturesWithoutPixelsAreSkipped) {
  auto scene = Scene::create();
  // Has a size but no pixels, so there is nothing to upload.
  auto sized = Sprite::createWithTexture(h_.addTexture("sizes-only.png", 30, 30));
  sized->setPosition(100, 100);
  scene->addChild(sized);
  h_.runScene(scene);
  // Must exist before the first draw, as the warning is expected there.
  LogCapture log;
  const Frame f = draw();
  draw();
  EXPECT_TRUE(near(f.at(100, 100), {0, 0, 0, 255}));
  // Two frames were drawn but only one warning is allowed, or a missing picture would fill the log
  // at every frame. The skipped count, in contrast, starts again with each frame and so is 1, not
  // 2.
  EXPECT_EQ(log.countAtLeast(LogLevel::Warning), 1u);
  EXPECT_EQ(offscreen_.renderer().lastFrameStats().skipped, 1u);
}

TEST_F(SdlRendererTest, AfterTheDeviceLosesItsTexturesTheyAreUploadedAgain) {
  auto scene = Scene::create();
  auto s = Sprite::createWithTexture(solid("again", 10, 10, kRed));
  s->setPosition(100, 100);
  scene->addChild(s);
  h_.runScene(scene);
  draw();
  offscreen_.renderer().forgetTextures();
  // The count falls at once, without a draw.
  EXPECT_EQ(offscreen_.renderer().uploadedTextureCount(), 0u);
  const Frame f = draw();
  EXPECT_EQ(offscreen_.renderer().lastFrameStats().uploads, 1u);
  // The upload can be repeated because the texture object still holds its pixels in memory; the
  // colour shows they came back intact.
  EXPECT_TRUE(near(f.at(100, 100), kRed));
}
