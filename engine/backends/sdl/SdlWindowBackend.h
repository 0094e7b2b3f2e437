#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/base/Application.h"
#include "engine/base/Geometry.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

class Engine;

// Which SDL renderer draws the window. Auto takes the accelerated one unless its OpenGL driver
// turns out to rasterise on the CPU (Mesa's llvmpipe under a virtual display, say): there SDL's
// software renderer writing straight to the window costs a fraction of the CPU.
enum class RendererChoice { Auto, Gpu, Software };

// Whether an OpenGL renderer string names a driver that draws on the CPU.
bool isSoftwareGlRenderer(std::string_view glRenderer);
// Whether the device folder (Linux's /dev) holds a GPU's node: a DRM card or render node, an
// NVIDIA device or WSL's GPU. Without one every OpenGL driver draws on the CPU, so Auto takes
// the software renderer without loading one first. True where there is no such folder to look in.
bool hasGpuDevice(const std::filesystem::path& deviceFolder = "/dev");

struct SdlWindowOptions {
  static constexpr int kDefaultWidth = 639;
  static constexpr int kDefaultHeight = 852;

  // The window in screen points: portrait, an exact 3:4 by default.
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  // Where the window opens, in screen points; centred on the first display without one. Given
  // here rather than moved once open, which waits on the window system.
  struct Position {
    int x = 0;
    int y = 0;
  };
  std::optional<Position> position;
  std::string title;  // the host names its window
  bool vsync = true;
  // Shrinks a window taller than the screen, keeping its aspect.
  bool fitToDisplay = true;
  RendererChoice renderer = RendererChoice::Auto;
};

// The desktop platform: a resizable, HiDPI-aware SDL window with a renderer (hardware when
// there is a real GPU, software otherwise; see RendererChoice), the frame loop at the director's
// frame interval, and the platform's events turned into the engine's:
//   left mouse button and touch fingers -> touches in design units (the mouse is touch 0);
//   Escape and the Android back key    -> the back key;
//   focus lost or minimised            -> the application's background hook, and back again
//                                          -> its foreground hook.
// Main thread only.
class SdlWindowBackend {
 public:
  // Steps longer than this (a stall, a debugger) are cut, so actions never leap.
  static constexpr double kLongestStep = 0.1;

  SdlWindowBackend(Engine& engine, Application& application, SdlWindowOptions options = {});
  ~SdlWindowBackend();
  SdlWindowBackend(const SdlWindowBackend&) = delete;
  SdlWindowBackend& operator=(const SdlWindowBackend&) = delete;

  // Starts SDL video and makes the window and renderer; false (logged) when it cannot.
  [[nodiscard]] bool open();
  // Calls the application's launch hook.
  [[nodiscard]] bool launch();
  // Runs frames until the window is closed or `maxFrames` frames ran (0: no limit); returns
  // the number of frames run.
  std::uint64_t run(std::uint64_t maxFrames = 0);
  // One frame: pending events, a director step of `dt`, drawing, presenting.
  void runFrame(double dt);
  void pumpEvents();
  void handleEvent(const SDL_Event& event);

  // Sees every event before the game does; returning true keeps an input event (a key, a
  // click, text) from the game, as the desktop host's dialogs need. Quitting and the window's
  // own events are always handled as well.
  using EventFilter = std::function<bool(const SDL_Event& event)>;
  void setEventFilter(EventFilter filter) { eventFilter_ = std::move(filter); }

  void requestQuit() { quit_ = true; }
  bool isQuitRequested() const { return quit_; }
  bool isInBackground() const { return background_; }
  // A point of the window (screen points, origin top-left) in design units.
  Vec2 windowPointToDesign(float x, float y) const;

  SdlRenderer& renderer() { return *renderer_; }
  SDL_Window* window() const { return window_; }
  bool isSoftwareRenderer() const { return software_; }
  bool isVsyncTrusted() const { return vsyncTrusted_; }
  const std::string& rendererName() const { return rendererName_; }
  // The OpenGL driver's renderer string when an OpenGL renderer was tried; else empty.
  const std::string& glRendererName() const { return glRenderer_; }

 private:
  void step(double dt);
  void releaseFirstFrame();
  void updateFrameSize();
  void enterBackground();
  void enterForeground();
  void pace(std::uint64_t frameStart);
  void noteFrameTime(double seconds);
  bool makeRenderer();

  Engine& engine_;
  Application& application_;
  EventFilter eventFilter_;
  SdlWindowOptions options_;
  SDL_Window* window_ = nullptr;
  struct SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
  bool videoStarted_ = false;
  bool software_ = false;
  bool vsyncTrusted_ = false;
  std::string rendererName_;
  std::string glRenderer_;
  bool quit_ = false;
  bool firstFrameShown_ = false;
  bool holdsFirstFrame_ = false;  // background work waits for the first frame (FirstFrameGate)
  bool background_ = false;
  bool launched_ = false;
  bool mouseDown_ = false;
  std::map<std::int64_t, int> fingers_;
  int nextFingerId_ = 1;
  std::uint64_t lastCounter_ = 0;
  std::uint64_t nextDeadline_ = 0;
  int measuredFrames_ = 0;
  double measuredSeconds_ = 0;
};

}  // namespace engine
