/*
 * Runs one game from launch to shutdown on behalf of a host: open() builds the engine and installs
 * the process-wide services, launch() starts the application, and stop() takes it down again.
 * Between them the host feeds in frame times, surface sizes, touches and pauses, which go on to
 * the engine's director and touch dispatcher. The destructor puts the previous audio engine and
 * message box back before the engine goes. Calls that arrive before open() are ignored, except
 * that a surface size is remembered.
 */
#include "hosts/shell/GameShell.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/GameApplication.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBox.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/ImageDecoder.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "server/VcManager.h"

namespace shell {
namespace {
constexpr std::string_view kTag = "shell";
}  // namespace

std::optional<std::string> coinServerBaseUrl(std::string_view url) {
  std::string_view rest = url;
  if (rest.rfind("http://", 0) == 0) {
    rest.remove_prefix(7);
  } else if (rest.rfind("https://", 0) == 0) {
    rest.remove_prefix(8);
  } else {
    return std::nullopt;
  }
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const bool authority = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']';
  });
  if (!authority) return std::nullopt;
  while (url.back() == '/') url.remove_suffix(1);
  // The trimming loop above can't run into the scheme, as at least one allowed character is known
  // to follow it.
  return std::string(url);
}

double GameShell::frameStep(std::int64_t previousNanos, std::int64_t nowNanos, double interval) {
  // A repeated or backward clock reading gives a step of zero, never a negative one.
  if (nowNanos <= previousNanos) return 0.0;
  // In unsigned arithmetic the difference of any two times is exact, even from one end of the
  // clock's range to the other.
  const std::uint64_t nanos =
      static_cast<std::uint64_t>(nowNanos) - static_cast<std::uint64_t>(previousNanos);
  // The cap keeps a long stall from reaching the game as one huge step. Readings of 1,000,000,000
  // and 1,020,000,000 give 0.02 seconds before it applies.
  const double dt = std::min(static_cast<double>(nanos) / 1e9, kLongestStep);
  // Frames come at the display's interval give or take jitter: a step that close counts as
  // exactly one interval, so timers stay exact to the frame, as in a headless run.
  return std::abs(dt - interval) < kFrameJitter ? interval : dt;
}

GameShell::GameShell(ShellSetup setup) : setup_(std::move(setup)) {}

GameShell::~GameShell() {
  // Without an engine open() never ran, so there is nothing to put back.
  if (!engine_) return;
  stop();
  engine::FontLibrary::shared().clearResourcePaths();
  // The previous engine is installed before audio_ is freed, so the installed pointer never refers
  // to a destroyed object.
  if (audio_) engine::AudioEngine::install(previousAudio_);
  audio_.reset();
  if (setup_.messageBox) engine::installMessageBox(previousMessageBox_);
  engine_.reset();
}

bool GameShell::open() {
  // A repeated call changes nothing. After stop() the engine remains but the application is gone,
  // so this gives false and the shell can't be started again.
  if (engine_) return application_ != nullptr;
  if (!setup_.saveFolder.empty()) {
    engine::installUserSettings(std::make_unique<engine::SettingsStore>(setup_.saveFolder));
  }
  engine_ = std::make_unique<engine::Engine>();
  // The process's resource paths, which the game's own code reads too.
  engine::ResourcePaths& paths = engine::fileUtils();
  if (!setup_.dataRoot.empty()) paths.setDataRoot(setup_.dataRoot);
  paths.setSearchPaths({"Images"});
  // The error_code overload reports a failed lookup as false instead of throwing, and startup goes
  // on after the warning.
  std::error_code ec;
  if (!std::filesystem::is_directory(paths.dataRoot() / "Images", ec)) {
    engine::log(engine::LogLevel::Warning, kTag,
                "no Images folder in '" + paths.dataRoot().string() +
                    "'; pictures and sounds will be missing");
  }
  // Fonts and pictures resolve before the launch, for a host's own dialogs.
  engine::FontLibrary::shared().setResourcePaths(paths);
  engine::installImageLoader(engine_->textureCache(), paths);
  if (setup_.audio) {
    audio_ = setup_.audio(paths);
    // If the factory returns null, the audio engine already installed stays in use.
    if (audio_) previousAudio_ = engine::AudioEngine::install(audio_.get());
  }
  if (setup_.messageBox) previousMessageBox_ = engine::installMessageBox(setup_.messageBox);
  if (!setup_.server.empty()) VcManager::SetServerBaseUrl(setup_.server);
  application_ =
      setup_.makeApplication ? setup_.makeApplication(*this) : std::make_unique<GameApplication>();
  return application_ != nullptr;
}

bool GameShell::launch(int surfaceWidth, int surfaceHeight) {
  // A second launch reports success without starting the application again.
  if (!application_ || started_) return started_;
  // The director needs its frame size before the application launches and lays out its first
  // scene.
  surfaceSize(surfaceWidth, surfaceHeight);
  if (!application_->applicationDidFinishLaunching()) {
    engine::log(engine::LogLevel::Error, kTag, "the game could not start");
    return false;
  }
  started_ = true;
  return true;
}

bool GameShell::start(int surfaceWidth, int surfaceHeight) {
  return open() && launch(surfaceWidth, surfaceHeight);
}

void GameShell::stop() {
  if (!engine_) return;
  // Scenes go before the application whose objects they use.
  engine_->director().end();
  application_.reset();
  started_ = false;
}

void GameShell::frame(double seconds) {
  // A game that could not start still clears its surface each frame.
  if (!engine_) return;
  engine::Director& director = engine_->director();
  director.mainLoop(seconds);
  // Without a renderer the game still advances; only the drawing is skipped.
  if (setup_.renderer) {
    setup_.renderer->drawFrame(director.lastFrame(), director.getFrameTransform(),
                               director.getBackgroundColor());
  }
}

void GameShell::frameAt(std::int64_t frameTimeNanos) {
  if (!engine_) return;
  const double interval = engine_->director().getAnimationInterval();
  // The first frame, and the first after resume(), has no earlier time to measure from and counts
  // as one interval.
  const double dt =
      lastFrameNanos_ ? frameStep(*lastFrameNanos_, frameTimeNanos, interval) : interval;
  lastFrameNanos_ = frameTimeNanos;
  frame(dt);
}

void GameShell::surfaceSize(int width, int height) {
  // A zero or negative size becomes 1, so later scaling never meets an empty surface.
  surfaceWidth_ = std::max(1, width);
  surfaceHeight_ = std::max(1, height);
  if (engine_) {
    engine_->director().setFrameSize(
        {static_cast<float>(surfaceWidth_), static_cast<float>(surfaceHeight_)});
  }
}

// Callers check engine_ first; it is dereferenced here without a test.
engine::Vec2 GameShell::toDesign(float x, float y) const {
  return engine_->director().convertFramePointToDesign({x, y});
}

void GameShell::touchBegan(int id, float x, float y) {
  if (engine_ && !paused_) engine_->touchDispatcher().touchBegan(id, toDesign(x, y));
}

void GameShell::touchMoved(int id, float x, float y) {
  if (engine_ && !paused_) engine_->touchDispatcher().touchMoved(id, toDesign(x, y));
}

void GameShell::touchEnded(int id, float x, float y) {
  if (engine_ && !paused_) engine_->touchDispatcher().touchEnded(id, toDesign(x, y));
}

void GameShell::touchCancelled(int id, float x, float y) {
  // Cancels get through even while paused, unlike the other touches: they only end a touch.
  if (engine_) engine_->touchDispatcher().touchCancelled(id, toDesign(x, y));
}

void GameShell::backKeyPressed() {
  if (engine_ && !paused_) engine_->touchDispatcher().backKeyPressed();
}

void GameShell::pause() {
  if (!application_ || paused_) return;
  paused_ = true;
  // Touches are cancelled before the application hears of the pause, since their ends would be
  // dropped while paused_ is set.
  engine_->touchDispatcher().cancelAllTouches();
  application_->applicationDidEnterBackground();
}

void GameShell::resume() {
  if (!application_ || !paused_) return;
  paused_ = false;
  // The time away is no frame step.
  lastFrameNanos_.reset();
  application_->applicationWillEnterForeground();
}

}  // namespace shell
