#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/Application.h"
#include "engine/base/Engine.h"
#include "engine/base/Geometry.h"
#include "engine/content/ResourcePaths.h"
#include "engine/media/AudioEngine.h"
#include "engine/render/FrameTransform.h"

namespace engine {
class MessageBox;
class RenderQueue;
}  // namespace engine

namespace shell {

// Draws the game's frames on a host's surface.
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // The director's last frame through its design-to-pixels transform (which holds the surface's
  // size); what the draw list leaves uncovered shows `background`.
  virtual void drawFrame(const engine::RenderQueue& frame, const engine::FrameTransform& transform,
                         engine::Color3B background) = 0;
};

class GameShell;

struct ShellSetup {
  // The folder holding the shipped content ("Images/..."); empty: the engine's default.
  std::filesystem::path dataRoot;
  // Where the saved game lives; the store opens there when the shell opens. Empty: the store
  // the host installed beforehand (engine::installUserSettings) stays.
  std::filesystem::path saveFolder;
  // The coin server's base address as the host checked it (see coinServerBaseUrl); empty: the
  // address built in.
  std::string server;
  // Makes the host's sound once the content folder is known; empty: no sound at all.
  std::function<std::unique_ptr<engine::AudioEngine>(const engine::ResourcePaths& content)> audio;
  // Shows the engine's messages while the game runs; null: the one installed stays (or the
  // messages are logged).
  engine::MessageBox* messageBox = nullptr;
  // Draws each frame; null: frames are stepped, never drawn (headless, or a host whose window
  // draws for itself).
  FrameRenderer* renderer = nullptr;
  // Makes the application once the engine and the sound exist; empty: the game itself.
  std::function<std::unique_ptr<engine::Application>(GameShell& shell)> makeApplication;
};

// The scheme and authority of an http or https address, with no trailing "/" (the game's
// requests add their own paths); nothing for any other text.
std::optional<std::string> coinServerBaseUrl(std::string_view url);

// The game as every host starts and drives it: the saved game's store, the engine and the
// content's paths, the sound, the coin server, the application; then frames, touches in surface
// pixels, the back key, the surface's size, pause and resume. No thread of its own and no
// platform library: the host calls in from its own loop, on the thread that runs the engine.
class GameShell {
 public:
  // Steps longer than this (the host was stopped, a stall) are cut, so actions never leap.
  static constexpr double kLongestStep = 0.1;
  // How far a frame's time may stray from the frame interval and still count as one interval.
  static constexpr double kFrameJitter = 0.001;

  // The step between two frame times of a host's monotonic clock (nanoseconds), in seconds:
  // nothing for a clock that went back, at most kLongestStep, one `interval` within jitter of it.
  static double frameStep(std::int64_t previousNanos, std::int64_t nowNanos, double interval);

  explicit GameShell(ShellSetup setup);
  // The application goes first, then the sound, the message box and the engine.
  ~GameShell();
  GameShell(const GameShell&) = delete;
  GameShell& operator=(const GameShell&) = delete;

  // The store, the engine, the content's paths, the sound, the server and the application,
  // nothing launched yet; a host whose own loop calls the application's hooks stops here.
  // False when no application was made.
  [[nodiscard]] bool open();
  // The application's launch at the surface's size; false (logged) when the game cannot start.
  [[nodiscard]] bool launch(int surfaceWidth, int surfaceHeight);
  // open() then launch().
  [[nodiscard]] bool start(int surfaceWidth, int surfaceHeight);
  // Ends the scenes and destroys the application, keeping the engine for the host's own
  // teardown (a window that still holds it).
  void stop();

  bool isOpen() const { return engine_ != nullptr; }
  bool isStarted() const { return started_; }
  bool isPaused() const { return paused_; }

  // A step of `seconds`, drawn when there is a renderer.
  void frame(double seconds);
  // A frame at the host's frame time (any monotonic clock, nanoseconds). The first frame after
  // the launch or a resume is one frame interval long.
  void frameAt(std::int64_t frameTimeNanos);

  // The surface's size in pixels; the design width follows its aspect.
  void surfaceSize(int width, int height);
  // Touches in surface pixels, origin top left. While paused only cancellations arrive.
  void touchBegan(int id, float x, float y);
  void touchMoved(int id, float x, float y);
  void touchEnded(int id, float x, float y);
  void touchCancelled(int id, float x, float y);
  void backKeyPressed();
  // The game leaves the screen: touches under way are cancelled and the application hears it.
  void pause();
  void resume();

  // While open.
  engine::Engine& engine() { return *engine_; }
  engine::Application& application() { return *application_; }
  // The sound installed for the game; null when the host gave none.
  engine::AudioEngine* audio() { return audio_.get(); }

 private:
  engine::Vec2 toDesign(float x, float y) const;

  ShellSetup setup_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::AudioEngine> audio_;
  engine::AudioEngine* previousAudio_ = nullptr;
  engine::MessageBox* previousMessageBox_ = nullptr;
  std::unique_ptr<engine::Application> application_;
  bool started_ = false;
  bool paused_ = false;
  int surfaceWidth_ = 1;
  int surfaceHeight_ = 1;
  std::optional<std::int64_t> lastFrameNanos_;
};

}  // namespace shell
