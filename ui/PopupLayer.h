#pragma once

#include "engine/nodes/LayerColor.h"

// A screen popup on the dimming layer: built once by the scene that owns it, hidden between
// uses. Its buttons come alive only once it is visible: opening runs "show, then enable" on the
// layer, closing disables first and then runs "hide, then announce".
class PopupLayer : public engine::LayerColor {
 public:
  PopupLayer();

  virtual void menuEnabled(bool enabled) = 0;
  void menuEnabledTrue() { menuEnabled(true); }
  void menuEnabledFalse() { menuEnabled(false); }
  // Posts the popup's close notification.
  virtual void actionClose() = 0;

 protected:
  void runShowThenEnable();
  void runHideThenClose();
};
