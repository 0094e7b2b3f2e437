// The desktop's side of the phone's main-screen comparison: the game on the headless backend at
// the phone surface's size, started on a copy of a saved game whose opening and first story are
// done, the title tapped, and the main scene drawn by the SDL renderer after `frames` frames.
// Usage: phone_main_reference DATA SAVE_FOLDER FRAMES WIDTH HEIGHT OUT.png
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/GameApplication.h"
#include "core/GameManager.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/GameScene.h"
#include "server/HttpConnection.h"

namespace {

GameScene* mainScene(engine::Engine& e) {
  auto* scene = e.director().getRunningScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<GameScene*>(scene->getChildren().front().get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: phone_main_reference DATA SAVE_FOLDER FRAMES WIDTH HEIGHT OUT.png\n");
    return 2;
  }
  const int frames = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "phone_main_reference: no surface of %s x %s\n", argv[4], argv[5]);
    return 2;
  }
  // A copy of its own for every size: the phone's runs start from the same saved game.
  const std::filesystem::path save =
      std::string(argv[2]) + "-desktop-" + std::to_string(width) + "x" + std::to_string(height);
  std::error_code failed;
  std::filesystem::remove_all(save, failed);
  std::filesystem::copy(argv[2], save, std::filesystem::copy_options::recursive, failed);
  if (failed) {
    std::fprintf(stderr, "phone_main_reference: cannot copy %s: %s\n", argv[2],
                 failed.message().c_str());
    return 1;
  }
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(save));
  engine::Engine e;
  engine::RecordingAudioEngine audio(false);
  engine::ScopedAudioEngine audioScope(audio);
  engine::HeadlessBackend backend(e, {static_cast<float>(width), static_cast<float>(height)});
  engine::fileUtils().setDataRoot(argv[1]);
  engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
  GameApplication app;
  if (!app.applicationDidFinishLaunching()) return 1;
  backend.runFrames(30);
  e.touchDispatcher().touchBegan(0, GameManager::center());
  e.touchDispatcher().touchEnded(0, GameManager::center());
  for (int frame = 0; frame < 240 && !mainScene(e); ++frame) backend.runFrames(1);
  if (!mainScene(e)) {
    std::fprintf(stderr, "phone_main_reference: the main scene did not start\n");
    return 1;
  }
  backend.runFrames(static_cast<std::uint64_t>(std::max(0, frames)));
  engine::SdlOffscreen offscreen;
  if (!offscreen.isReady()) return 1;
  engine::Director& director = e.director();
  // At the surface's own size, as the phone draws it.
  offscreen.renderer().drawFrame(director.lastFrame(), director.getFrameTransform(),
                                 director.getBackgroundColor());
  const bool saved = offscreen.renderer().saveFrame(argv[6]);
  director.end();
  // The coin server's worker joined before the exit's leak check, as the desktop game does.
  HttpConnection::resetSharedClient();
  return saved ? 0 : 1;
}
