#pragma once

namespace engine {

// The game as the platform sees it: three hooks, all called on the main thread. The desktop
// shell, the headless runs and the phone host each drive one of these.
class Application {
 public:
  virtual ~Application() = default;

  // Once, when the platform is up (window, director frame size, services): set the design
  // resolution and run the first scene. False means the game cannot start.
  virtual bool applicationDidFinishLaunching() = 0;
  // The game leaves the screen (focus lost, minimised, the phone's home button).
  virtual void applicationDidEnterBackground() = 0;
  // The game is back on the screen.
  virtual void applicationWillEnterForeground() = 0;
};

}  // namespace engine
