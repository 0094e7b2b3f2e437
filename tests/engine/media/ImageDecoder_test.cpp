#include "engine/media/ImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/Engine.h"
#include "engine/textures/TextureCache.h"
#include "tests/engine/media/MediaTestSupport.h"

using namespace engine;
using namespace media_testing;

namespace {

Color4B quadrants(int x, int y) {
  if (y < 4) return x < 4 ? Color4B{255, 0, 0, 255} : Color4B{0, 255, 0, 128};
  return x < 4 ? Color4B{0, 0, 255, 255} : Color4B{255, 255, 255, 0};
}

}  // namespace

TEST(ImageDecoder, PngDecodesToExactRgbaTopRowFirst) {
  ScratchFolder dir;
  writePng(dir / "q.png", 8, 6, quadrants);
  const TexturePtr texture = loadImageFile(dir / "q.png", "q.png");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->key(), "q.png");
  EXPECT_EQ(texture->width(), 8);
  EXPECT_EQ(texture->height(), 6);
  ASSERT_EQ(texture->pixels().size(), 8u * 6u * 4u);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(pixelAt(texture->pixels(), 8, x, y), quadrants(x, y)) << x << "," << y;
    }
  }
}

TEST(ImageDecoder, JpegDecodesToOpaqueNearlyTheSameColours) {
  ScratchFolder dir;
  auto halves = [](int x, int) {
    return x < 16 ? Color4B{200, 40, 40, 255} : Color4B{40, 40, 200, 255};
  };
  writeJpeg(dir / "h.jpg", 32, 16, halves);
  const TexturePtr texture = loadImageFile(dir / "h.jpg", "h.jpg");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 32);
  EXPECT_EQ(texture->height(), 16);
  for (const auto& [x, y] : {std::pair{4, 8}, std::pair{28, 8}}) {
    const Color4B got = pixelAt(texture->pixels(), 32, x, y);
    const Color4B want = halves(x, y);
    EXPECT_NEAR(got.r, want.r, 12);
    EXPECT_NEAR(got.g, want.g, 12);
    EXPECT_NEAR(got.b, want.b, 12);
    EXPECT_EQ(got.a, 255);
  }
}

TEST(ImageDecoder, BadBytesGiveNullAndALogLineNamingThePicture) {
  ScratchFolder dir;
  writeText(dir / "truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  writeText(dir / "text.png", "not a picture at all");
  for (const char* name : {"truncated.png", "text.png"}) {
    LogCapture log;
    EXPECT_EQ(loadImageFile(dir / name, name), nullptr);
    EXPECT_TRUE(log.mentions(name)) << name;
  }
  LogCapture log;
  EXPECT_EQ(decodeImage({}, "empty.png"), nullptr);
  EXPECT_EQ(loadImageFile(dir / "absent.png", "absent.png"), nullptr);
  EXPECT_TRUE(log.mentions("empty.png"));
  EXPECT_TRUE(log.mentions("absent.png"));
}

TEST(ImageDecoder, TheTextureCacheLoadsPicturesThroughTheResourcePaths) {
  ScratchFolder data;
  std::filesystem::create_directories(data / "Images/background");
  writePng(data / "Images/background/bg.png", 4, 2, [](int, int) { return Color4B{1, 2, 3, 255}; });
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});
  Engine engine;
  installImageLoader(engine.textureCache(), paths);

  const TexturePtr bg = engine.textureCache().addImage("background/bg.png");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->width(), 4);
  EXPECT_EQ(pixelAt(bg->pixels(), 4, 3, 1), (Color4B{1, 2, 3, 255}));
  EXPECT_EQ(engine.textureCache().addImage("background/bg.png"), bg);

  LogCapture log;
  EXPECT_EQ(engine.textureCache().addImage("background/none.png"), nullptr);
  EXPECT_TRUE(log.mentions("background/none.png"));
}
