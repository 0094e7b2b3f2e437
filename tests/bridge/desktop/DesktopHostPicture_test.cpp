// What the player sees of the desktop host's dialogs: each is drawn, and the pixels say the
// card is there and the game under it is dimmed. With LUMETIDE_SCREENSHOT_DIR set, the
// pictures are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/CallbackSlots.h"
#include "bridge/NativeBridge.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "hosts/desktop/host/DesktopHost.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "tests/support/GameHarness.h"

namespace {

using desktop::DesktopHost;

struct Picture {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;

  engine::Color3B at(int x, int y) const {
    // Pixels lie row by row, four bytes each: with a width of 100, the pixel at (3, 2) starts at
    // byte (2 * 100 + 3) * 4 = 812. The fourth byte, alpha, is left out of the result.
    const std::size_t i = static_cast<std::size_t>((y * width + x) * 4);
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

// Each channel may differ by at most 11: 90 against 101 still matches, 90 against 102 does not.
bool near(engine::Color3B a, engine::Color3B b) {
  return std::abs(a.r - b.r) < 12 && std::abs(a.g - b.g) < 12 && std::abs(a.b - b.b) < 12;
}

class DesktopHostPicture : public ::testing::TestWithParam<const char*> {
 protected:
  // The host is attached before the shared bridge is reset, so the test doesn't go on with a
  // bridge left by an earlier one. The launcher and text input stubs keep the dialogs from
  // reaching the system.
  DesktopHostPicture() {
    DesktopHost::Options options;
    options.launcher = [](const std::vector<std::string>&) { return true; };
    options.textInputControl = [](bool, engine::Rect) {};
    host.emplace(game.engine(), std::move(options));
    host->attach();
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    auto scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(kGame));
    game.runScene(scene);
  }
  // Pending callbacks and the bridge go first, while the host they were used with still exists.
  ~DesktopHostPicture() override {
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    host.reset();
  }

  // Renders the last frame the director made into an offscreen target and reads it back. The
  // result is empty when there is no offscreen renderer or the read fails, and the calling test
  // then fails on it.
  std::optional<Picture> draw(const std::string& name) {
    game.advanceFrames(2);
    engine::SdlOffscreen offscreen;
    if (!offscreen.isReady()) return std::nullopt;
    offscreen.renderer().drawFrame(game.director().lastFrame(), game.director().getWinSize());
    Picture picture;
    if (!offscreen.renderer().readFrame(picture.rgba, picture.width, picture.height)) {
      return std::nullopt;
    }
    if (const char* dir = std::getenv("LUMETIDE_SCREENSHOT_DIR")) {
      const auto file = std::filesystem::path(dir) / ("host-" + name + ".png");
      EXPECT_TRUE(offscreen.renderer().saveFrame(file));
    }
    return picture;
  }

  static constexpr engine::Color4B kGame{90, 160, 90, 255};
  // Declared before the host, which is built on this engine, so that the engine is destroyed after
  // it.
  testing_support::GameHarness game;
  std::optional<desktop::DesktopHost> host;
};

TEST_P(DesktopHostPicture, TheDialogCoversTheGame) {
  ASSERT_TRUE(DesktopHost::showDemo(GetParam()));
  game.advanceSeconds(1);  // the busy indicator shows once an exchange has taken a moment
  std::optional<Picture> picture = draw(GetParam());
  ASSERT_TRUE(picture);
  // The corner shows the game dimmed (or an advert's own background), never the game as is.
  EXPECT_FALSE(near(picture->at(4, 4), {kGame.r, kGame.g, kGame.b}));
  // For "video" only the corner pixel is checked, because no card is looked for there.
  const bool fullWindowAdvert = std::string(GetParam()) == "video";
  if (!fullWindowAdvert) {
    // Somewhere on the middle row there is the card's colour.
    bool card = false;
    // Every fourth pixel is enough to hit a card, and the search ends at the first match.
    for (int x = 0; x < picture->width && !card; x += 4) {
      card = near(picture->at(x, picture->height / 2), desktop::HostColors::kPanel);
    }
    EXPECT_TRUE(card);
  }
}

INSTANTIATE_TEST_SUITE_P(Demos, DesktopHostPicture,
                         ::testing::Values("alert", "confirm", "name", "busy", "browser", "store",
                                           "share", "video"));

// Samples every eighth pixel in both directions. One that differs from the plain green layer ends
// the test and has its position printed.
TEST(DesktopHostPictureBanner, TheBannerAndTheNativeAdvertLeaveTheGameAsItIs) {
  testing_support::GameHarness game;
  std::optional<DesktopHost> host;
  host.emplace(game.engine());
  host->attach();
  AppBase::NativeBridge::resetSharedInstance();
  auto scene = engine::Scene::create();
  scene->addChild(engine::LayerColor::create({90, 160, 90, 255}));
  game.runScene(scene);
  ASSERT_TRUE(DesktopHost::showDemo("banner"));
  game.advanceFrames(1);
  engine::SdlOffscreen offscreen;
  ASSERT_TRUE(offscreen.isReady());
  offscreen.renderer().drawFrame(game.director().lastFrame(), game.director().getWinSize());
  Picture picture;
  ASSERT_TRUE(offscreen.renderer().readFrame(picture.rgba, picture.width, picture.height));
  for (int y = 0; y < picture.height; y += 8) {
    for (int x = 0; x < picture.width; x += 8) {
      ASSERT_TRUE(near(picture.at(x, y), {90, 160, 90})) << x << ", " << y;
    }
  }
  AppBase::NativeBridge::resetSharedInstance();
  host.reset();
}

}  // namespace
