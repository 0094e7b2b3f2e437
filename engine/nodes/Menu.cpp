#include "engine/nodes/Menu.h"

#include "engine/touch/TouchDispatcher.h"

namespace engine {

std::shared_ptr<Menu> Menu::create() {
  return std::make_shared<Menu>();
}

std::shared_ptr<Menu> Menu::create(std::shared_ptr<MenuItem> item) {
  auto menu = create();
  if (item) menu->addChild(std::move(item));
  return menu;
}

Menu::Menu() : priority_(TouchPriority::kMenu) {
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
}

void Menu::setHandlerPriority(int priority) {
  priority_ = priority;
  if (isRunning()) registerTouchHandler(priority_, true);
}

void Menu::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled_ && selected_) {
    selected_->unselected();
    selected_.reset();
    trackedTouch_ = -1;
  }
}

void Menu::onEnter() {
  Layer::onEnter();
  registerTouchHandler(priority_, true);
}

void Menu::onExit() {
  unregisterTouchHandler();
  if (selected_) selected_->unselected();
  selected_.reset();
  trackedTouch_ = -1;
  Layer::onExit();
}

std::shared_ptr<MenuItem> Menu::itemAt(Vec2 worldPoint) const {
  // Topmost first: the last drawn is the one on top.
  const auto& kids = getChildren();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto item = std::dynamic_pointer_cast<MenuItem>(*it);
    if (item && item->isVisible() && item->isEnabled() && item->hitTest(worldPoint)) return item;
  }
  return nullptr;
}

bool Menu::onTouchBegan(const Touch& touch) {
  if (!enabled_ || trackedTouch_ != -1 || !isVisibleInHierarchy()) return false;
  selected_ = itemAt(touch.location);
  if (!selected_) return false;
  trackedTouch_ = touch.id;
  selected_->selected();
  return true;
}

void Menu::onTouchMoved(const Touch& touch) {
  if (touch.id != trackedTouch_) return;
  auto under = enabled_ ? itemAt(touch.location) : nullptr;
  if (under == selected_) return;
  if (selected_) selected_->unselected();
  selected_ = under;
  if (selected_) selected_->selected();
}

void Menu::onTouchEnded(const Touch& touch) {
  if (touch.id != trackedTouch_) return;
  trackedTouch_ = -1;
  std::shared_ptr<MenuItem> item = std::move(selected_);
  selected_.reset();
  if (!item) return;
  item->unselected();
  // The item must still be ours, enabled, and under the finger when it lifts.
  if (enabled_ && item->getParent() == this && item->isEnabled() && item->isVisible() &&
      item->hitTest(touch.location)) {
    item->activate();
  }
}

void Menu::onTouchCancelled(const Touch& touch) {
  if (touch.id != trackedTouch_) return;
  trackedTouch_ = -1;
  if (selected_) selected_->unselected();
  selected_.reset();
}

}  // namespace engine
