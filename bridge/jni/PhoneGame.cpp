#include "bridge/jni/PhoneGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/GameApplication.h"
#include "bridge/jni/HostAudioEngine.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "engine/touch/TouchDispatcher.h"
#include "server/VcManager.h"

namespace AppBase::jni {
namespace {

// What the platform posts when a new surface has had its textures uploaded again.
constexpr const char* kComeToForeground = "event_come_to_foreground";

const char* levelName(engine::LogLevel level) {
  switch (level) {
    case engine::LogLevel::Debug:
      return "D";
    case engine::LogLevel::Info:
      return "I";
    case engine::LogLevel::Warning:
      return "W";
    case engine::LogLevel::Error:
      return "E";
  }
  return "?";
}

// The phone's one log: every line under the tag "AppBase", the engine's own tag inside it.
// On a device the host's stderr goes to the system log.
void logToHost(engine::LogLevel level, std::string_view tag, std::string_view message) {
  std::fprintf(stderr, "%s/AppBase: [%.*s] %.*s\n", levelName(level), static_cast<int>(tag.size()),
               tag.data(), static_cast<int>(message.size()), message.data());
}

}  // namespace

PhoneGame& PhoneGame::shared() {
  // Never destroyed: the host may call in until the process ends.
  static PhoneGame* game = new PhoneGame;
  return *game;
}

PhoneGame::PhoneGame() = default;
PhoneGame::~PhoneGame() = default;

void PhoneGame::setPaths(std::filesystem::path dataRoot, std::filesystem::path saveFolder) {
  if (engine_) {
    engine::log(engine::LogLevel::Warning, "phone",
                "the content and save folders are set once, before the game starts");
    return;
  }
  dataRoot_ = std::move(dataRoot);
  saveFolder_ = std::move(saveFolder);
}

bool PhoneGame::setServer(const std::string& baseUrl) {
  if (engine_) {
    engine::log(engine::LogLevel::Warning, "phone",
                "the coin server is set once, before the game starts");
    return false;
  }
  // Scheme and authority only: the forms' paths are the game's own.
  std::string_view rest = baseUrl;
  if (rest.rfind("http://", 0) == 0) {
    rest.remove_prefix(7);
  } else if (rest.rfind("https://", 0) == 0) {
    rest.remove_prefix(8);
  } else {
    rest = {};
  }
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const bool authority = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']';
  });
  if (!authority) {
    engine::log(engine::LogLevel::Error, "phone",
                "the coin server address is not like http://host:port; the built-in one stays");
    return false;
  }
  std::string url = baseUrl;
  while (url.back() == '/') url.pop_back();
  VcManager::SetServerBaseUrl(std::move(url));
  return true;
}

bool PhoneGame::start() {
  engine::setLogSink(logToHost);
  if (!saveFolder_.empty()) {
    engine::installUserSettings(std::make_unique<engine::SettingsStore>(saveFolder_));
  }
  engine_ = std::make_unique<engine::Engine>();
  if (!dataRoot_.empty()) engine::fileUtils().setDataRoot(dataRoot_);
  audio_ = std::make_unique<HostAudioEngine>();
  engine::AudioEngine::install(audio_.get());
  engine_->director().setFrameSize({static_cast<float>(std::max(1, surfaceWidth_)),
                                    static_cast<float>(std::max(1, surfaceHeight_))});
  application_ = std::make_unique<GameApplication>();
  if (!application_->applicationDidFinishLaunching()) {
    engine::log(engine::LogLevel::Error, "phone", "the game could not start");
    return false;
  }
  return true;
}

void PhoneGame::surfaceCreated() {
  hasSurface_ = true;
  if (renderer_) {
    // The host may keep its context across surfaces: what that context still owns is freed, what
    // went with a lost one is forgotten.
    renderer_->surfaceRecreated();
    if (engine_) engine_->notificationCenter().post(kComeToForeground);
    return;
  }
  renderer_ = std::make_unique<engine::GlesRenderer>();
}

void PhoneGame::surfaceChanged(int width, int height) {
  surfaceWidth_ = std::max(1, width);
  surfaceHeight_ = std::max(1, height);
  if (!engine_ && !launchFailed_) {
    // The application starts once the surface has a size: the design width follows it.
    launchFailed_ = !start();
    return;
  }
  if (engine_) {
    engine_->director().setFrameSize(
        {static_cast<float>(surfaceWidth_), static_cast<float>(surfaceHeight_)});
  }
}

void PhoneGame::surfaceDestroyed() {
  hasSurface_ = false;
  // No GL call may reach a context that is gone.
  if (renderer_) renderer_->forgetGpuObjects();
}

void PhoneGame::drawFrame(std::int64_t frameTimeNanos) {
  if (!engine_ || !renderer_ || !hasSurface_) return;
  // The first frame after a start or a resume is one interval long, as every headless frame is.
  double dt = engine_->director().getAnimationInterval();
  if (lastFrameNanos_) {
    dt = static_cast<double>(frameTimeNanos - *lastFrameNanos_) / 1e9;
    dt = std::clamp(dt, 0.0, kLongestStep);
    // Frames come at the display's interval give or take jitter: a step that close counts as
    // exactly one interval, so timers stay exact to the frame, as on the desktop.
    const double interval = engine_->director().getAnimationInterval();
    if (std::abs(dt - interval) < kFrameJitter) dt = interval;
  }
  lastFrameNanos_ = frameTimeNanos;
  engine::Director& director = engine_->director();
  director.mainLoop(dt);
  renderer_->drawFrame(director.lastFrame(), director.getFrameTransform(),
                       director.getBackgroundColor());
}

engine::Vec2 PhoneGame::toDesign(float x, float y) const {
  return engine_->director().convertFramePointToDesign({x, y});
}

void PhoneGame::touchBegan(int id, float x, float y) {
  if (engine_ && !paused_) engine_->touchDispatcher().touchBegan(id, toDesign(x, y));
}

void PhoneGame::touchMoved(int id, float x, float y) {
  if (engine_ && !paused_) engine_->touchDispatcher().touchMoved(id, toDesign(x, y));
}

void PhoneGame::touchEnded(int id, float x, float y) {
  if (engine_ && !paused_) engine_->touchDispatcher().touchEnded(id, toDesign(x, y));
}

void PhoneGame::touchCancelled(int id, float x, float y) {
  if (engine_) engine_->touchDispatcher().touchCancelled(id, toDesign(x, y));
}

void PhoneGame::backKeyPressed() {
  if (engine_ && !paused_) engine_->touchDispatcher().backKeyPressed();
}

void PhoneGame::pause() {
  if (!engine_ || paused_) return;
  paused_ = true;
  engine_->touchDispatcher().cancelAllTouches();
  application_->applicationDidEnterBackground();
}

void PhoneGame::resume() {
  if (!engine_ || !paused_) return;
  paused_ = false;
  // The time away is no frame step.
  lastFrameNanos_.reset();
  application_->applicationWillEnterForeground();
}

}  // namespace AppBase::jni
