/*
 * Runs the opening and closing of popups that start hidden; each sequence's last step calls back
 * into the derived class's overrides.
 */
#include "ui/PopupLayer.h"

#include "engine/actions/Actions.h"
#include "ui/Popup.h"

PopupLayer::PopupLayer() : engine::LayerColor(Popup::kDimming) {
  setVisible(false);
}

void PopupLayer::runShowThenEnable() {
  using namespace engine;
  runAction(sequence(show(), call([this] { menuEnabledTrue(); })));
}

void PopupLayer::runHideThenClose() {
  menuEnabledFalse();
  using namespace engine;
  runAction(sequence(hide(), call([this] { actionClose(); })));
}
