#pragma once

#include "engine/base/Application.h"
#include "tapjoy/TapjoyCtrl.h"

// The one application object: sets the game up on launch and keeps the music and the host in
// step with the application's visibility.
class GameApplication : public engine::Application {
 public:
  static constexpr float kDesignWidth = 852;
  static constexpr float kDesignHeight = 1136;
  // The 9:16 portrait width: the popups and gauges are laid out to fit it.
  static constexpr float kNarrowestWidth = 639;

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;

  // The coin server the offer wall's rewards go to, as TapjoyCtrl takes it.
  static void reportToCoinServer(int amount, const char* event, TapjoyCtrl::CoinDone done);
};
