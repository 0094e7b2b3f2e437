#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace shell {
class GameShell;
}  // namespace shell

namespace phone {

class GlesSurfaceRenderer;

// The game as the phone's host activity runs it: the game shell started when the drawing
// surface first has a size, a frame per call of the host's renderer, touches in surface
// pixels, the back key and the activity's pause and resume. Everything on the host's GL thread,
// which is the engine's main thread.
class PhoneGame {
 public:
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

  bool isStarted() const { return shell_ != nullptr; }

 private:
  PhoneGame();
  ~PhoneGame();
  bool start(int width, int height);

  std::filesystem::path dataRoot_;
  std::filesystem::path saveFolder_;
  std::string server_;
  std::unique_ptr<GlesSurfaceRenderer> renderer_;
  std::unique_ptr<shell::GameShell> shell_;
  bool launchFailed_ = false;
  bool hasSurface_ = false;
  bool hadContext_ = false;
};

}  // namespace phone
