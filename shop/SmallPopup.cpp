/*
 * Builds the hidden, shrunken frame and the dimming layer for a small popup, and animates the
 * frame into view.
 */
#include "shop/SmallPopup.h"

#include "bridge/NativeBridge.h"
#include "engine/actions/Actions.h"
#include "ui/Popup.h"

namespace SmallPopup {

std::shared_ptr<engine::LayerColor> shadow() {
  auto layer = engine::LayerColor::create(Popup::kDimming);
  layer->setPosition(0, 0);
  return layer;
}

std::shared_ptr<engine::Sprite> frame() {
  auto sprite = Popup::frameAtCentre(Popup::kSmallFrame);
  sprite->setScale(kStartScale);
  sprite->setVisible(false);
  return sprite;
}

// frame() leaves the sprite hidden, so show() must come first; the two scalings then take 0.05 s
// each.
void popIn(engine::Sprite& frame) {
  using namespace engine;
  frame.runAction(sequence(show(), scaleTo(kPopSeconds, kPopScale), scaleTo(kPopSeconds, 1.0f)));
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
}

}  // namespace SmallPopup
