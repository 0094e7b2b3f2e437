#pragma once

#include <memory>

#include "app/GameApplication.h"
#include "engine/base/Application.h"
#include "engine/notifications/NotificationCenter.h"
#include "hosts/desktop/DesktopShell.h"
#include "hosts/desktop/host/DesktopHost.h"
#include "hosts/desktop/host/SoundSetting.h"
#include "hosts/desktop/tapjoy/DesktopTapjoy.h"

namespace desktop {

// The game as the desktop runs it: the application object with the in-window host behind the
// native bridge. The host's dialogs take keyboard and input-method text before the game does,
// and the back key's "EXIT" asks the player before the window closes. The sound setting's keys
// come next (see SoundSetting).
class DesktopGame final : public engine::Application {
 public:
  explicit DesktopGame(DesktopContext& context);
  ~DesktopGame() override;

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override { game_.applicationDidEnterBackground(); }
  void applicationWillEnterForeground() override { game_.applicationWillEnterForeground(); }

 private:
  DesktopContext& context_;
  DesktopHost host_;
  DesktopTapjoy tapjoy_;
  SoundSetting sound_;
  GameApplication game_;
  engine::NotificationCenter::Subscription purchaseDemo_;
  bool purchaseDemoStarted_ = false;
};

}  // namespace desktop
