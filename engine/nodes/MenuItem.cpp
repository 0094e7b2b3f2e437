/*
 * Holds up to three images as children and shows at most one, chosen from the enabled and selected
 * flags. Image and flag changes go through updateImagesVisibility, so the picture follows the
 * state. Menu calls selected, unselected and activate as a touch proceeds.
 */
#include "engine/nodes/MenuItem.h"

namespace engine {

std::shared_ptr<MenuItem> MenuItem::create(std::shared_ptr<Node> normal,
                                           std::shared_ptr<Node> pressed, Callback callback) {
  auto item = std::make_shared<MenuItem>();
  item->setNormalImage(std::move(normal));
  item->setSelectedImage(std::move(pressed));
  item->setCallback(std::move(callback));
  return item;
}

MenuItem::MenuItem() {
  setAnchorPoint({0.5f, 0.5f});
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
}

void MenuItem::replaceImage(std::shared_ptr<Node>& slot, std::shared_ptr<Node> image) {
  // Setting the same node again must stop here, or removing it with cleanup would drop its actions
  // and timers.
  if (slot == image) return;
  if (slot) removeChild(slot.get(), true);
  slot = std::move(image);
  if (slot) {
    slot->setAnchorPoint({0, 0});
    slot->setPosition(0, 0);
    addChild(slot);
  }
  updateImagesVisibility();
}

void MenuItem::setNormalImage(std::shared_ptr<Node> image) {
  replaceImage(normal_, std::move(image));
  // The bounding box includes the image's scale: 100 by 40 at scale 0.5 makes the item 50 by 20.
  // Clearing the image keeps the old size.
  if (normal_) setContentSize(normal_->getBoundingBox().size);
}

void MenuItem::setSelectedImage(std::shared_ptr<Node> image) {
  replaceImage(selected_, std::move(image));
}

void MenuItem::setDisabledImage(std::shared_ptr<Node> image) {
  replaceImage(disabled_, std::move(image));
}

void MenuItem::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled_) isSelected_ = false;
  updateImagesVisibility();
}

void MenuItem::selected() {
  if (!enabled_) return;
  isSelected_ = true;
  updateImagesVisibility();
}

void MenuItem::unselected() {
  isSelected_ = false;
  updateImagesVisibility();
}

void MenuItem::updateImagesVisibility() {
  Node* shown = normal_.get();
  // Without a disabled image a disabled item falls back to the normal one, since setEnabled has
  // cleared isSelected_.
  if (!enabled_ && disabled_) {
    shown = disabled_.get();
  } else if (isSelected_ && selected_) {
    shown = selected_.get();
  }
  for (Node* n : {normal_.get(), selected_.get(), disabled_.get()}) {
    if (n) n->setVisible(n == shown);
  }
}

void MenuItem::activate() {
  if (!enabled_ || !callback_) return;
  // Held for the call: the callback may remove this item's popup from the scene.
  std::shared_ptr<Node> self = shared_from_this();
  // A copy, because the callback may replace callback_ on this item while it is still running.
  Callback cb = callback_;
  cb(*this);
}

bool MenuItem::hitTest(Vec2 worldPoint) const {
  const Vec2 local = convertToNodeSpace(worldPoint);
  const Size s = getContentSize();
  return Rect(0, 0, s.width, s.height).containsPoint(local);
}

}  // namespace engine
