#include "hosts/phone/PhoneGame.h"

#include <cstdio>
#include <optional>
#include <string>

#include "bridge/jni/JniMessageBox.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "engine/base/Log.h"
#include "engine/notifications/NotificationCenter.h"
#include "hosts/phone/HostAudioEngine.h"
#include "hosts/shell/GameShell.h"

namespace phone {
namespace {

// What the platform posts when a new surface has had its textures uploaded again.
constexpr const char* kComeToForeground = "event_come_to_foreground";

// The phone's one log: every line under the tag "AppBase", the engine's own tag inside it.
// On a device the host's stderr goes to the system log.
void logToHost(engine::LogLevel level, std::string_view tag, std::string_view message) {
  std::fprintf(stderr, "%s/AppBase: [%.*s] %.*s\n", engine::levelName(level),
               static_cast<int>(tag.size()), tag.data(), static_cast<int>(message.size()),
               message.data());
}

}  // namespace

// The GL ES renderer on the host's surface; the host swaps the buffers.
class GlesSurfaceRenderer final : public shell::FrameRenderer {
 public:
  void drawFrame(const engine::RenderQueue& frame, const engine::FrameTransform& transform,
                 engine::Color3B background) override {
    renderer_.drawFrame(frame, transform, background);
  }
  // The host may keep its context across surfaces: what that context still owns is freed, what
  // went with a lost one is forgotten.
  void surfaceRecreated() { renderer_.surfaceRecreated(); }
  // The context and every GL name in it are gone.
  void forgetGpuObjects() { renderer_.forgetGpuObjects(); }

 private:
  engine::GlesRenderer renderer_;
};

PhoneGame& PhoneGame::shared() {
  // Never destroyed: the host may call in until the process ends.
  static PhoneGame* game = new PhoneGame;
  return *game;
}

PhoneGame::PhoneGame() = default;
PhoneGame::~PhoneGame() = default;

void PhoneGame::setPaths(std::filesystem::path dataRoot, std::filesystem::path saveFolder) {
  if (shell_) {
    engine::log(engine::LogLevel::Warning, "phone",
                "the content and save folders are set once, before the game starts");
    return;
  }
  dataRoot_ = std::move(dataRoot);
  saveFolder_ = std::move(saveFolder);
}

bool PhoneGame::setServer(const std::string& baseUrl) {
  if (shell_) {
    engine::log(engine::LogLevel::Warning, "phone",
                "the coin server is set once, before the game starts");
    return false;
  }
  std::optional<std::string> url = shell::coinServerBaseUrl(baseUrl);
  if (!url) {
    engine::log(engine::LogLevel::Error, "phone",
                "the coin server address is not like http://host:port; the built-in one stays");
    return false;
  }
  server_ = std::move(*url);
  return true;
}

bool PhoneGame::start(int width, int height) {
  engine::setLogSink(logToHost);
  if (!renderer_) renderer_ = std::make_unique<GlesSurfaceRenderer>();
  shell::ShellSetup setup;
  setup.dataRoot = dataRoot_;
  setup.saveFolder = saveFolder_;
  setup.server = server_;
  setup.audio = [](const engine::ResourcePaths&) { return std::make_unique<HostAudioEngine>(); };
  setup.messageBox = &AppBase::jni::phoneMessageBox();
  setup.renderer = renderer_.get();
  shell_ = std::make_unique<shell::GameShell>(std::move(setup));
  return shell_->start(width, height);
}

void PhoneGame::surfaceCreated() {
  hasSurface_ = true;
  if (!renderer_) renderer_ = std::make_unique<GlesSurfaceRenderer>();
  if (!hadContext_) {
    hadContext_ = true;
    return;
  }
  renderer_->surfaceRecreated();
  if (shell_ && shell_->isOpen()) shell_->engine().notificationCenter().post(kComeToForeground);
}

void PhoneGame::surfaceChanged(int width, int height) {
  if (!shell_ && !launchFailed_) {
    // The application starts once the surface has a size: the design width follows it.
    launchFailed_ = !start(width, height);
    return;
  }
  if (shell_) shell_->surfaceSize(width, height);
}

void PhoneGame::surfaceDestroyed() {
  hasSurface_ = false;
  // No GL call may reach a context that is gone.
  if (renderer_) renderer_->forgetGpuObjects();
}

void PhoneGame::drawFrame(std::int64_t frameTimeNanos) {
  if (!shell_ || !renderer_ || !hasSurface_) return;
  shell_->frameAt(frameTimeNanos);
}

void PhoneGame::touchBegan(int id, float x, float y) {
  if (shell_) shell_->touchBegan(id, x, y);
}

void PhoneGame::touchMoved(int id, float x, float y) {
  if (shell_) shell_->touchMoved(id, x, y);
}

void PhoneGame::touchEnded(int id, float x, float y) {
  if (shell_) shell_->touchEnded(id, x, y);
}

void PhoneGame::touchCancelled(int id, float x, float y) {
  if (shell_) shell_->touchCancelled(id, x, y);
}

void PhoneGame::backKeyPressed() {
  if (shell_) shell_->backKeyPressed();
}

void PhoneGame::pause() {
  if (shell_) shell_->pause();
}

void PhoneGame::resume() {
  if (shell_) shell_->resume();
}

}  // namespace phone
