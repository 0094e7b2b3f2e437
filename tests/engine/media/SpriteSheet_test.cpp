/*
 * Checks how a property list and its picture become named sprite frames, and how they are taken
 * out again. Each fixture test writes a list beside a generated 64x32 picture, loads it into the
 * engine's frame and texture caches, then looks at the returned count, the caches and the log. The
 * removal tests follow shared ownership of the texture between cache, frames and sprite. The last
 * test reads lists directly, without an engine, to see how the picture name is resolved.
 */
#include "engine/media/SpriteSheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base/Engine.h"
#include "engine/media/ImageDecoder.h"
#include "engine/nodes/Sprite.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "tests/engine/media/MediaTestSupport.h"

using namespace engine;
using namespace media_testing;

namespace {

// The rectangle text is pasted in unchecked, which lets tests pass malformed ones. Names are not
// XML-escaped either, so they must not contain markup characters.
std::string frameEntry(const std::string& name, const std::string& rect, bool rotated = false) {
  return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
         "</string><key>offset</key><string>{0,0}</string><key>rotated</key>" +
         (rotated ? "<true/>" : "<false/>") +
         "<key>sourceSize</key><string>{0,0}</string></dict>\n";
}

// Wraps ready-made frame entries in a complete list. The texture argument lets a test name a
// picture other than the one the fixture writes.
std::string sheetPlist(const std::string& frames, const std::string& texture = "image.png") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>frames</key><dict>\n" +
         frames +
         "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
         "<key>textureFileName</key><string>" +
         texture + "</string><key>size</key><string>{64,32}</string></dict></dict></plist>\n";
}

// The sheet picture: left half red, right half blue.
Color4B sheetPixel(int x, int) {
  return x < 32 ? Color4B{255, 0, 0, 255} : Color4B{0, 0, 255, 255};
}

// The member order matters: paths_ is built from data_'s path, and engine_ comes last, so it is
// destroyed before the paths its image loader was installed with.
class SpriteSheetTest : public ::testing::Test {
 protected:
  SpriteSheetTest() : paths_(data_.path()) {
    paths_.setSearchPaths({"Images"});
    std::filesystem::create_directories(data_ / "Images");
    writePng(data_ / "Images/image.png", 64, 32, sheetPixel);
    // Textures are requested by bare name, such as "image.png", so the loader needs the search
    // path set above to find them under Images.
    installImageLoader(engine_.textureCache(), paths_);
  }

  void writeSheet(const std::string& frames) {
    writeText(data_ / "Images/image.plist", sheetPlist(frames));
  }

  ScratchFolder data_;
  ResourcePaths paths_;
  Engine engine_;
};

}  // namespace

TEST_F(SpriteSheetTest, FramesAreRectanglesOfTheSheetPicture) {
  writeSheet(frameEntry("btn_menu.png", "{{0,0},{32,32}}") +
             frameEntry("日本語のフレーム.png", "{{32,8},{20,16}}"));
  // The return value is the number of frames added, not the number listed.
  EXPECT_EQ(addSpriteFramesWithFile(paths_, "image.plist", engine_.textureCache(),
                                    engine_.spriteFrameCache()),
            2u);
  auto menu = engine_.spriteFrameCache().findSpriteFrame("btn_menu.png");
  auto jp = engine_.spriteFrameCache().findSpriteFrame("日本語のフレーム.png");
  ASSERT_TRUE(menu && jp);
  EXPECT_EQ(menu->rect, Rect(0, 0, 32, 32));
  EXPECT_EQ(jp->rect, Rect(32, 8, 20, 16));
  // Both frames must point at one texture object, the same one the cache holds under the picture's
  // name.
  EXPECT_EQ(menu->texture, jp->texture);
  EXPECT_EQ(menu->texture, engine_.textureCache().find("image.png"));
  ASSERT_TRUE(menu->texture->hasPixels());
  // Column 40 lies in the right half of the picture, so it must be blue.
  EXPECT_EQ(pixelAt(menu->texture->pixels(), 64, 40, 10), (Color4B{0, 0, 255, 255}));

  auto sprite = Sprite::createWithSpriteFrameName("日本語のフレーム.png");
  // The size comes from the frame rectangle, even though the entry's sourceSize is {0,0}.
  EXPECT_EQ(sprite->getContentSize(), Size(20, 16));
  EXPECT_EQ(sprite->getTextureRect(), Rect(32, 8, 20, 16));
}

TEST_F(SpriteSheetTest, UnusableFramesAreSkippedWithALogLine) {
  // Each bad entry has one defect: the rotated one would otherwise fit, "outside" reaches column
  // 60 + 8 = 68 of a picture 64 wide, "garbled" has a word for a number, and "empty" has zero
  // width.
  writeSheet(
      frameEntry("good.png", "{{0,0},{8,8}}") + frameEntry("rotated.png", "{{8,0},{8,8}}", true) +
      frameEntry("outside.png", "{{60,0},{8,8}}") + frameEntry("garbled.png", "{{0,0},{eight,8}}") +
      frameEntry("empty.png", "{{0,0},{0,8}}"));
  LogCapture log;
  EXPECT_EQ(addSpriteFramesWithFile(paths_, "image.plist", engine_.textureCache(),
                                    engine_.spriteFrameCache()),
            1u);
  EXPECT_TRUE(engine_.spriteFrameCache().findSpriteFrame("good.png"));
  for (const char* bad : {"rotated.png", "outside.png", "garbled.png", "empty.png"}) {
    EXPECT_FALSE(engine_.spriteFrameCache().findSpriteFrame(bad)) << bad;
    // A skipped frame has to be named in the log, so that a missing sprite can be traced to its
    // entry.
    EXPECT_TRUE(log.mentions(bad)) << bad;
  }
}

TEST_F(SpriteSheetTest, AMissingOrBrokenSheetAddsNothingAndSaysWhich) {
  struct Case {
    const char* what;
    std::string plist;  // empty: no file
    std::string mention;
  };
  // The cases fail at successive stages: no file, unparsable text, a well-formed list without
  // frames, and a good list whose picture does not exist.
  const Case cases[] = {
      {"missing list", "", "image.plist"},
      {"not a plist", "this is not xml <", "image.plist"},
      {"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>", "frames"},
      {"missing picture", sheetPlist(frameEntry("a.png", "{{0,0},{8,8}}"), "gone.png"), "gone.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous round's list, or the "no file" state could not be set up. Removing a
    // file that is not there is no error.
    std::filesystem::remove(data_ / "Images/image.plist");
    if (!c.plist.empty()) writeText(data_ / "Images/image.plist", c.plist);
    // A new capture per round, because two cases expect the same mention and an earlier line must
    // not satisfy a later one.
    LogCapture log;
    EXPECT_EQ(addSpriteFramesWithFile(paths_, "image.plist", engine_.textureCache(),
                                      engine_.spriteFrameCache()),
              0u);
    EXPECT_EQ(engine_.spriteFrameCache().size(), 0u);
    EXPECT_TRUE(log.mentions(c.mention));
  }
}

TEST_F(SpriteSheetTest, RemovingTheSheetFreesItsPictureOnceNoSpriteShowsIt) {
  writeSheet(frameEntry("a.png", "{{0,0},{8,8}}") + frameEntry("b.png", "{{8,0},{8,8}}"));
  ASSERT_EQ(addSpriteFramesWithFile(paths_, "image.plist", engine_.textureCache(),
                                    engine_.spriteFrameCache()),
            2u);
  // A weak pointer watches the texture without keeping it alive, so expired() tells when the last
  // real owner has gone.
  std::weak_ptr<Texture2D> picture = engine_.textureCache().find("image.png");
  auto sprite = Sprite::createWithSpriteFrameName("a.png");

  removeSpriteFramesFromFile(paths_, "image.plist", engine_.textureCache(),
                             engine_.spriteFrameCache());
  EXPECT_EQ(engine_.spriteFrameCache().size(), 0u);
  // The cache gives up its entry at once, even while a sprite is still using the texture.
  EXPECT_EQ(engine_.textureCache().find("image.png"), nullptr);
  EXPECT_FALSE(picture.expired()) << "the sprite still shows it";
  // The sprite was the last owner; if anything else still held the texture, the next check would
  // fail.
  sprite.reset();
  EXPECT_TRUE(picture.expired());
}

TEST_F(SpriteSheetTest, RemovingOneFrameByNameLeavesTheOthers) {
  writeSheet(frameEntry("a.png", "{{0,0},{8,8}}") + frameEntry("b.png", "{{8,0},{8,8}}"));
  ASSERT_EQ(addSpriteFramesWithFile(paths_, "image.plist", engine_.textureCache(),
                                    engine_.spriteFrameCache()),
            2u);
  engine_.spriteFrameCache().removeSpriteFrameByName("a.png");
  EXPECT_FALSE(engine_.spriteFrameCache().findSpriteFrame("a.png"));
  EXPECT_TRUE(engine_.spriteFrameCache().findSpriteFrame("b.png"));
}

TEST(SpriteSheetRead, ThePictureNameIsRelativeToTheListsFolder) {
  ScratchFolder data;
  ResourcePaths paths(data.path());
  paths.setSearchPaths({"Images"});
  writeText(data / "Images/sheets/ui.plist",
            sheetPlist(frameEntry("a.png", "{{0,0},{8,8}}"), "ui.png"));
  // "ui.png" in the metadata is joined to the list's own folder, giving "sheets/ui.png" rather
  // than a name directly under the search path.
  EXPECT_EQ(SpriteSheet::read(paths, "sheets/ui.plist").textureName(), "sheets/ui.png");
  // Without metadata the picture is the list's name with ".png".
  writeText(data / "Images/sheets/bare.plist", "<plist><dict><key>frames</key><dict>" +
                                                   frameEntry("a.png", "{{0,0},{8,8}}") +
                                                   "</dict></dict></plist>");
  EXPECT_EQ(SpriteSheet::read(paths, "sheets/bare.plist").textureName(), "sheets/bare.png");
}
