#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Application.h"
#include "engine/base/Geometry.h"

namespace engine {
class GlesRenderer;
class Texture2D;
}  // namespace engine
namespace shell {
class GameShell;
}

namespace web {

class WebAudioEngine;
class WebSurface;

// Makes the game's application once the shell's engine exists (see WebApplication).
using WebApplicationFactory =
    std::function<std::unique_ptr<engine::Application>(shell::GameShell& shell)>;

// The browser's shell over the shared game shell: one frame per animation frame of the
// browser (emscripten_set_main_loop), drawn with the GL ES 2 renderer on WebGL 1 into the
// canvas at its CSS size times the device pixel ratio; every touch point (and its cancel), the
// mouse and the keys (Escape as back) from emscripten's HTML5 events; a resized or turned page
// re-sizes the canvas; a hidden page is the background, a shown one the foreground. Everything
// runs on the page's main thread.
class WebGame {
 public:
  // Starts the game once, in steps that each return to the browser (the context, the saved
  // game, the shell, the launch, each of the title's pictures decoded), then the frame loop; a
  // step that fails says so in the page.
  static bool start(WebApplicationFactory makeApplication);

  ~WebGame();

  // The page's sound, for the host's dialogs.
  WebAudioEngine& audio() { return *audio_; }
  bool isRunning() const;
  // See lumetide_probe_layout.
  double layout(int which) const;

  // See lumetide_probe_measure.
  void measure(bool on);
  double measured(int which) const;
  // The last measured frame's draw calls, as JSON (see lumetide_probe_draws).
  std::string measuredDraws() const;

  // Before Escape goes to the game: true when the host took it.
  void setBackKeyFilter(std::function<bool()> filter) { backKeyFilter_ = std::move(filter); }

 private:
  WebGame();
  void nextStartStep();
  void startStep();
  bool makeContext();
  bool openShell();
  void frame();
  void resizeCanvas();
  void installInput();
  void setVisible(bool visible);

  std::unique_ptr<WebSurface> surface_;
  std::unique_ptr<shell::GameShell> shell_;
  WebAudioEngine* audio_ = nullptr;  // owned by the shell
  std::function<bool()> backKeyFilter_;
  WebApplicationFactory makeApplication_;
  int startStep_ = 0;
  std::vector<std::weak_ptr<engine::Texture2D>> undecoded_;
  double decodeWaitFrom_ = 0;
  int context_ = 0;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  double pixelRatio_ = 1;
  bool hidden_ = false;
  bool contextLost_ = false;
  bool mouseDown_ = false;
  bool firstFrameShown_ = false;
  bool measuring_ = false;
  double measuredMs_ = 0;
  double measuredIssueMs_ = 0;
  long measuredFrames_ = 0;
};

// The shell started by WebGame::start, while the page lives.
WebGame& webGame();

}  // namespace web
