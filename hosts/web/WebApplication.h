#pragma once

#include "app/GameApplication.h"
#include "engine/base/Application.h"
#include "hosts/desktop/tapjoy/DesktopTapjoy.h"
#include "hosts/web/WebHost.h"

namespace shell {
class GameShell;
}

namespace web {

// The game as the page runs it: the application with the page's host behind the native bridge
// and the desktop's advertising stand-ins drawn in the canvas. Escape reaches the host's dialogs
// before the game; leaving the game shows the page's stop screen (a page cannot close itself).
class WebApplication final : public engine::Application {
 public:
  explicit WebApplication(shell::GameShell& shell);
  ~WebApplication() override;

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override { game_.applicationDidEnterBackground(); }
  void applicationWillEnterForeground() override { game_.applicationWillEnterForeground(); }

 private:
  WebHost host_;
  desktop::DesktopTapjoy tapjoy_;
  GameApplication game_;
};

}  // namespace web
