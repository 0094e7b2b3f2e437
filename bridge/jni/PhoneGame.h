#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/Geometry.h"

namespace engine {
class Engine;
class GlesRenderer;
}  // namespace engine
class GameApplication;

namespace AppBase::jni {

class HostAudioEngine;

// The game as the phone's host activity runs it: the engine and the application made when the
// drawing surface first exists, a frame per call of the host's renderer, touches in surface
// pixels, the back key and the activity's pause and resume. Everything on the host's GL thread,
// which is the engine's main thread.
class PhoneGame {
 public:
  // Steps longer than this (the activity was stopped, a stall) are cut, so actions never leap.
  static constexpr double kLongestStep = 0.1;
  // How far a frame's time may stray from the frame interval and still count as one interval.
  static constexpr double kFrameJitter = 0.001;

  static PhoneGame& shared();

  // Where the shipped content ("Images/...") and the saved game live; before the surface.
  void setPaths(std::filesystem::path dataRoot, std::filesystem::path saveFolder);
  // The coin server ("http://host:port" or "https://..."); without it the address built in.
  // False, with a log line, for anything else or once the game has started.
  bool setServer(const std::string& baseUrl);

  // A new GL context: the first one starts the game; later ones (after the old context went
  // with its surface) upload every texture again.
  void surfaceCreated();
  void surfaceChanged(int width, int height);
  // The surface and its context are gone: nothing is drawn until a new one is created.
  void surfaceDestroyed();
  // One frame at the host's frame time (any monotonic clock, nanoseconds).
  void drawFrame(std::int64_t frameTimeNanos);

  void touchBegan(int id, float x, float y);
  void touchMoved(int id, float x, float y);
  void touchEnded(int id, float x, float y);
  void touchCancelled(int id, float x, float y);
  void backKeyPressed();
  void pause();
  void resume();

  bool isStarted() const { return engine_ != nullptr; }

 private:
  PhoneGame();
  ~PhoneGame();
  bool start();
  engine::Vec2 toDesign(float x, float y) const;

  std::filesystem::path dataRoot_;
  std::filesystem::path saveFolder_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<HostAudioEngine> audio_;
  std::unique_ptr<GameApplication> application_;
  std::unique_ptr<engine::GlesRenderer> renderer_;
  bool launchFailed_ = false;
  bool paused_ = false;
  bool hasSurface_ = false;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  std::optional<std::int64_t> lastFrameNanos_;
};

}  // namespace AppBase::jni
