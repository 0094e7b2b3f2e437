// The game's own runs for the windowed benchmark: the main screen in a window and the first
// frame drawn headless, each leaving what it drew in a file the bare program reads.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "LaterStart.h"
#include "RunningGameScene.h"
#include "app/GameApplication.h"
#include "core/GameManager.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/backends/sdl/SdlWindowBackend.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "hosts/desktop/host/BusyIndicatorView.h"
#include "scene/GameScene.h"
#include "tests/support/ScriptedHostFixture.h"
#include "windowed.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

void quietLogs() {
  engine::setLogSink([](engine::LogLevel level, std::string_view tag, std::string_view message) {
    if (level >= engine::LogLevel::Error) {
      std::fprintf(stderr, "%.*s: %.*s\n", int(tag.size()), tag.data(), int(message.size()),
                   message.data());
    }
  });
}

// What the last frame drew, one line a command, in window pixels (origin top-left):
//   T r g b a flip sx sy sw sh dx dy dw dh file   a picture's part (file: the picture)
//   L r g b a flip sx sy sw sh dx dy dw dh        a text label's texture (no file)
//   S r g b a dx dy dw dh                         a filled rectangle
//   C x y w h / P                                 a clip pushed / popped
// Rotated commands are written as their bounding boxes.
int writeFrame(const std::string& path) {
  const engine::Director& director = engine::Engine::current().director();
  const engine::FrameTransform frame = director.getFrameTransform();
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return 0;
  int commands = 0;
  for (const engine::DrawCommand& cmd : director.lastFrame().commands()) {
    const engine::Color4B& c = cmd.color;
    switch (cmd.kind) {
      case engine::DrawCommand::Kind::PushClip: {
        const engine::Rect r = frame.toPixels(cmd.clip);
        std::fprintf(out, "C %.2f %.2f %.2f %.2f\n", r.minX(), r.minY(), r.size.width,
                     r.size.height);
        break;
      }
      case engine::DrawCommand::Kind::PopClip:
        std::fprintf(out, "P\n");
        break;
      case engine::DrawCommand::Kind::SolidQuad: {
        const engine::Rect r = frame.toPixels(
            cmd.transform.apply(engine::Rect(0, 0, cmd.size.width, cmd.size.height)));
        std::fprintf(out, "S %d %d %d %d %.2f %.2f %.2f %.2f\n", c.r, c.g, c.b, c.a, r.minX(),
                     r.minY(), r.size.width, r.size.height);
        break;
      }
      case engine::DrawCommand::Kind::TexturedQuad: {
        if (!cmd.texture) continue;
        const engine::Rect r = frame.toPixels(
            cmd.transform.apply(engine::Rect(0, 0, cmd.size.width, cmd.size.height)));
        const engine::Rect& t = cmd.textureRect;
        const bool flipX = cmd.flipX != (cmd.transform.a < 0);
        const bool flipY = cmd.flipY != (cmd.transform.d < 0);
        const int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
        const auto file = cmd.texture->key() == "label"
                              ? std::filesystem::path()
                              : engine::fileUtils().fullPath(cmd.texture->key());
        std::fprintf(out, "%c %d %d %d %d %d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %s\n",
                     file.empty() ? 'L' : 'T', c.r, c.g, c.b, c.a, flip, t.minX(), t.minY(),
                     t.size.width, t.size.height, r.minX(), r.minY(), r.size.width, r.size.height,
                     file.c_str());
        break;
      }
    }
    ++commands;
  }
  std::fclose(out);
  return commands;
}

}  // namespace

int childFrames(const std::string& renderer, int frames, int width, int height,
                const std::string& framePath) {
  const auto folder = scratchFolder();
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(folder));
  quietLogs();
  int code = 1;
  {
    engine::Engine e;
    engine::RecordingAudioEngine audio(false);
    engine::ScopedAudioEngine audioScope(audio);
    engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
    engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
    bench::saveLaterStart();
    // The player closes the interstitial, as the desktop's own host lets them once it has run.
    testing_support::ScriptedHostFixture host;
    host->setAnswer("showInterstitial", AppBase::ScriptedHost::Answer::later(1));
    GameApplication app;
    engine::SdlWindowOptions options;
    options.width = width;
    options.height = height;
    options.fitToDisplay = false;
    options.renderer =
        renderer == "software" ? engine::RendererChoice::Software : engine::RendererChoice::Auto;
    engine::SdlWindowBackend window(e, app, options);
    if (window.open() && window.launch()) {
      // The title takes its tap once the start-up queries are answered: tap until it goes.
      GameScene* scene = nullptr;
      const engine::Vec2 centre = GameManager::center();
      // Frames in runs of 30: a run's first frame has no time behind it.
      for (int i = 0; i < 30 && !(scene = mainScene()); ++i) {
        e.touchDispatcher().touchBegan(0, centre);
        e.touchDispatcher().touchEnded(0, centre);
        window.run(30);
      }
      for (int i = 0; i < 30 && scene && scene->popupOpen(); ++i) {
        window.run(30);
        host->pump();
      }
      if (!scene || scene->popupOpen()) {
        std::fprintf(stderr, "the main screen %s\n",
                     scene ? "kept its popup open" : "did not come after the title's tap");
      } else {
        window.run(360);  // the foods walk in
        const double cpu = cpuSeconds();
        const auto start = Clock::now();
        const std::uint64_t ran = window.run(static_cast<std::uint64_t>(frames));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const int foods = visibleFoods(*scene);
        const int commands = writeFrame(framePath);
        std::printf("%s %.3f %.3f %d %d\n", window.rendererName().c_str(),
                    (cpuSeconds() - cpu) * 1000.0 / double(ran), wall * 1000.0 / double(ran), foods,
                    commands);
        code = 0;
      }
    }
    e.director().end();
    GameManager::purgeSharedInstance();
  }
  engine::installUserSettings(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return code;
}

int writeFirstFrame(const std::string& path) {
  const auto folder = scratchFolder();
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(folder));
  quietLogs();
  int commands = 0;
  {
    engine::Engine e;
    engine::RecordingAudioEngine audio(false);
    engine::ScopedAudioEngine audioScope(audio);
    engine::HeadlessBackend backend(e, {kWindowWidth, kWindowHeight});
    engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
    engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
    bench::saveLaterStart();
    GameApplication app;
    app.applicationDidFinishLaunching();
    // The desktop's busy indicator, as its host puts it over the title while the start-up
    // queries are out: the same view, on the director's overlay (it shows itself only once an
    // exchange has taken half a second, so a first frame may not draw it).
    auto overlay = engine::Node::create();
    overlay->setContentSize(e.director().getWinSize());
    overlay->addChild(desktop::BusyIndicatorView::create(std::nullopt, std::string("Loading...")));
    e.director().setOverlay(overlay);
    backend.runFrame();
    commands = writeFrame(path);
    e.director().setOverlay(nullptr);
    e.director().end();
    GameManager::purgeSharedInstance();
  }
  engine::installUserSettings(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return commands;
}

}  // namespace bench
