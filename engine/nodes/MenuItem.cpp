/*
 * Shows one of up to three picture nodes as a button and runs a callback when activated. The
 * pictures are children of the item, and a change of picture, enabled flag or pressed flag goes
 * through updateImagesVisibility, which picks the visible one. A press is driven from outside
 * through hitTest, selected, unselected and activate. A separate search walks a node tree for the
 * live back button that is drawn last.
 */
#include "engine/nodes/MenuItem.h"

#include <algorithm>
#include <vector>

#include "engine/nodes/Menu.h"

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
  if (slot == image) return;
  if (slot) removeChild(slot.get(), true);
  slot = std::move(image);
  if (slot) {
    // Puts the image's bottom-left corner on the item's origin, where the rectangle checked by
    // hitTest also starts.
    slot->setAnchorPoint({0, 0});
    slot->setPosition(0, 0);
    addChild(slot);
  }
  updateImagesVisibility();
}

void MenuItem::setNormalImage(std::shared_ptr<Node> image) {
  replaceImage(normal_, std::move(image));
  // The bounding box includes the image's own scale: a 100 by 40 image at scale 0.5 makes the item
  // 50 by 20. A null image leaves the old size.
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
  // Drops a press in progress, so enabling the item again does not bring it back pressed.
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
  // A copy, because the callback may set a new callback on this item, which would destroy the
  // function while it runs.
  Callback cb = callback_;
  cb(*this);
}

bool MenuItem::hitTest(Vec2 worldPoint) const {
  const Vec2 local = convertToNodeSpace(worldPoint);
  const Size s = getContentSize();
  return Rect(0, 0, s.width, s.height).containsPoint(local);
}

namespace {

// Walks the tree in drawing order (children by z, then as added; those below zero before
// their parent), keeping the last back button that could be pressed.
void findBackButton(Node& node, MenuItem*& found) {
  if (!node.isVisible()) return;
  std::vector<Node*> children;
  for (const auto& child : node.getChildren()) children.push_back(child.get());
  std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
    return a->getLocalZOrder() < b->getLocalZOrder();
  });
  auto below = std::find_if(children.begin(), children.end(),
                            [](const Node* n) { return n->getLocalZOrder() >= 0; });
  for (auto it = children.begin(); it != below; ++it) findBackButton(**it, found);
  if (auto* item = dynamic_cast<MenuItem*>(&node)) {
    const auto* menu = dynamic_cast<const Menu*>(item->getParent());
    // An item whose direct parent is not a Menu passes the menu check.
    if (item->isBackButton() && item->isEnabled() && item->isRunning() &&
        (!menu || menu->isEnabled())) {
      found = item;
    }
  }
  for (auto it = below; it != children.end(); ++it) findBackButton(**it, found);
}

}  // namespace

MenuItem* topmostBackButton(Node& root) {
  MenuItem* found = nullptr;
  findBackButton(root, found);
  return found;
}

}  // namespace engine
