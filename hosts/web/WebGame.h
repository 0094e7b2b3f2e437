#pragma once

#include <memory>
#include <optional>

#include "engine/base/Geometry.h"

namespace engine {
class Engine;
class GlesRenderer;
}  // namespace engine
class GameApplication;

namespace desktop {
class DesktopTapjoy;
}

namespace web {

class WebAudioEngine;
class WebHost;

// The game in a web page: one frame per animation frame of the browser
// (emscripten_set_main_loop), drawn with the GL ES 2 renderer on WebGL 1 into the canvas at its
// CSS size times the device pixel ratio; every touch point (and its cancel), the mouse and the
// keys (Escape as back) from emscripten's HTML5 events; a hidden page is the background, a shown
// one the foreground. Everything runs on the page's main thread.
class WebGame {
 public:
  // Steps longer than this (a hidden tab, a stall) are cut, so actions never leap.
  static constexpr double kLongestStep = 0.1;
  // How far a frame's time may stray from the frame interval and still count as one interval.
  static constexpr double kFrameJitter = 0.002;

  // Starts the game once; false (said in the page) when it cannot.
  static bool start();

  ~WebGame();

 private:
  WebGame();
  bool launch();
  void frame();
  void resizeCanvas();
  engine::Vec2 toDesign(double cssX, double cssY) const;
  void installInput();
  void setVisible(bool visible);

  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<WebAudioEngine> audio_;
  std::unique_ptr<WebHost> host_;
  std::unique_ptr<desktop::DesktopTapjoy> tapjoy_;
  std::unique_ptr<GameApplication> application_;
  std::unique_ptr<engine::GlesRenderer> renderer_;
  int context_ = 0;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  double pixelRatio_ = 1;
  bool launched_ = false;
  bool hidden_ = false;
  bool contextLost_ = false;
  bool mouseDown_ = false;
  std::optional<double> lastFrameMs_;
};

}  // namespace web
