// The desktop host's rectangle advert as the player sees it under the game's menu: the menu
// asks for it while it shows, and it must sit in the frame's empty lower part, clear of the
// entries, on the narrowest and the widest window. With LUMETIDE_SCREENSHOT_DIR set, the
// pictures are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bridge/CallbackSlots.h"
#include "bridge/NativeBridge.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/ImageDecoder.h"
#include "engine/media/SpriteSheet.h"
#include "engine/nodes/Scene.h"
#include "engine/text/FontLibrary.h"
#include "hosts/desktop/host/AdvertAreas.h"
#include "hosts/desktop/host/DesktopHost.h"
#include "tests/support/GameHarness.h"
#include "ui/MenuLayer.h"

namespace {

// One window to test; the name ends up both in the test's name and in the picture's file name.
struct Shape {
  const char* name;
  engine::Size frame;
};

// Puts the game's images and fonts and an attached host behind each window shape. The file
// utilities are shared by the whole process, so the fixture keeps a copy and puts it back at the
// end.
class MenuRectangleAdvert : public ::testing::TestWithParam<Shape> {
 protected:
  // The copy is taken before the body changes the data root and the search paths.
  MenuRectangleAdvert() : saved(engine::fileUtils()) {
    engine::Engine& e = game.engine();
    e.director().setFrameSize(GetParam().frame);
    e.director().setDesignResolutionSize(852, 1136, engine::ResolutionPolicy::FixedHeight, 639);
    engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
    engine::fileUtils().setSearchPaths({"Images"});
    // The loader is installed before image.plist is added, as the sheet is handed the same texture
    // cache.
    engine::installImageLoader(e.textureCache(), engine::fileUtils());
    engine::FontLibrary::shared().setResourcePaths(engine::fileUtils());
    engine::addSpriteFramesWithFile(engine::fileUtils(), "image.plist", e.textureCache(),
                                    e.spriteFrameCache());
    desktop::DesktopHost::Options options;
    // Accepts each launch request without opening anything.
    options.launcher = [](const std::vector<std::string>&) { return true; };
    host.emplace(e, std::move(options));
    host->attach();
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
  }
  ~MenuRectangleAdvert() override {
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    host.reset();
    // Undoes the data root and search paths, so later tests in the same process find them as they
    // were.
    engine::fileUtils() = saved;
  }

  engine::ResourcePaths saved;
  testing_support::GameHarness game;
  std::optional<desktop::DesktopHost> host;
};

// Opens the menu, then compares boxes in world coordinates, since the advert, the frame and the
// entries hang under different parents.
TEST_P(MenuRectangleAdvert, ItShowsWithTheMenuUnderItsEntriesInsideItsFrame) {
  auto scene = engine::Scene::create();
  auto menu = MenuLayer::create();
  scene->addChild(menu);
  game.runScene(scene);
  game.advanceFrames(1);
  // A menu that is in the scene but not yet open must not bring up the advert.
  EXPECT_FALSE(host->adverts().isRectangleShown());
  menu->open();
  game.advanceFrames(2);
  // Stops the test here on failure, as the lines below use the advert's node without a null check.
  ASSERT_TRUE(host->adverts().isRectangleShown());

  const engine::Rect advert =
      host->adverts().getChildByTag(desktop::AdvertAreas::kRectangleTag)->getWorldBoundingBox();
  // Relies on the frame being the menu's first child; a change in the order of its children would
  // make this measure another node.
  const engine::Rect frame = menu->getChildren().front()->getWorldBoundingBox();
  EXPECT_GE(advert.minX(), frame.minX());
  EXPECT_LE(advert.maxX(), frame.maxX());
  // Only the sides and the bottom are held against the frame; the top is bounded by the entries
  // below.
  EXPECT_GE(advert.minY(), frame.minY());
  for (int i = 0; i < MenuLayer::kEntries; ++i) {
    const engine::Rect entry = menu->entryMenu(i)->getChildren().front()->getWorldBoundingBox();
    // Y grows upwards, so the lower edge of each entry must lie at or above the advert's upper
    // edge.
    EXPECT_GE(entry.minY(), advert.maxY()) << "entry " << i << " is under the advert";
  }

  if (const char* dir = std::getenv("LUMETIDE_SCREENSHOT_DIR")) {
    engine::SdlOffscreen offscreen;
    ASSERT_TRUE(offscreen.isReady());
    const engine::Director& d = game.director();
    // Draws the director's last frame again off screen; the checks above do not depend on it.
    offscreen.renderer().drawFrame(d.lastFrame(), d.getWinSize());
    EXPECT_TRUE(offscreen.renderer().saveFrame(
        std::filesystem::path(dir) / ("host-menu-" + std::string(GetParam().name) + ".png")));
  }
}

// The first shape has the design's own ratio (960/1280 and 852/1136 are both 0.75), the second is
// far narrower at about 0.46. Test names may hold only letters, digits and underscores, hence
// "9x19_5" without a dot.
INSTANTIATE_TEST_SUITE_P(Windows, MenuRectangleAdvert,
                         ::testing::Values(Shape{"3x4", {960, 1280}},
                                           Shape{"9x19_5", {1080, 2340}}),
                         [](const auto& shape) { return std::string(shape.param.name); });

}  // namespace
