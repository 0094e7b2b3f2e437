/*
 * Turns one touch at a time into a press on a child item. onTouchBegan claims a touch by recording
 * its id and highlighting the item under it; moves shift the highlight, and the end activates the
 * item if the finger is still on it. Once a drag inside a scroll view passes the tap slop,
 * scrolling_ is set and the rest of that touch is forwarded to the view.
 */
#include "engine/nodes/Menu.h"

#include "engine/nodes/ScrollView.h"
#include "engine/touch/TouchDispatcher.h"

namespace engine {

namespace {
// How far a finger may wander from where it pressed and still be a tap, in design units.
constexpr float kTapSlop = 12;
}  // namespace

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
  // While the menu is not running the priority is only stored; onEnter registers with it later.
  if (isRunning()) registerTouchHandler(priority_, true);
}

void Menu::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled_ && selected_ && !scrolling_) {
    selected_->unselected();
    selected_.reset();
    // The rest of this touch no longer matches the tracked id, so enabling the menu again cannot
    // revive the press.
    trackedTouch_ = -1;
  }
}

void Menu::onEnter() {
  Layer::onEnter();
  registerTouchHandler(priority_, true);
}

void Menu::onExit() {
  unregisterTouchHandler();
  scrolling_ = false;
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
  // A second finger is refused while one is tracked, even if the first has slid off its item and
  // selected_ is empty.
  if (!enabled_ || trackedTouch_ != -1 || !isVisibleInHierarchy()) return false;
  selected_ = itemAt(touch.location);
  if (!selected_) return false;
  trackedTouch_ = touch.id;
  selected_->selected();
  return true;
}

ScrollView* Menu::enclosingScrollView() const {
  for (Node* n = getParent(); n; n = n->getParent()) {
    if (auto* view = dynamic_cast<ScrollView*>(n)) return view;
  }
  return nullptr;
}

void Menu::onTouchMoved(const Touch& touch) {
  if (touch.id != trackedTouch_) return;
  if (scrolling_) {
    if (ScrollView* view = enclosingScrollView()) view->onTouchMoved(touch);
    return;
  }
  const Vec2 moved = touch.location - touch.startLocation;
  // Compares squares to avoid a root: a drag of (9, 8) gives 145, over 144, while (8, 8) gives 128
  // and is still a tap.
  if (moved.x * moved.x + moved.y * moved.y > kTapSlop * kTapSlop) {
    if (ScrollView* view = enclosingScrollView()) {
      if (selected_) selected_->unselected();
      selected_.reset();
      scrolling_ = true;
      view->adoptTouch(touch);
      return;
    }
  }
  // With no scroll view to take over, the finger may slide from item to item.
  auto under = enabled_ ? itemAt(touch.location) : nullptr;
  if (under == selected_) return;
  if (selected_) selected_->unselected();
  selected_ = under;
  if (selected_) selected_->selected();
}

void Menu::onTouchEnded(const Touch& touch) {
  if (touch.id != trackedTouch_) return;
  trackedTouch_ = -1;
  if (scrolling_) {
    scrolling_ = false;
    if (ScrollView* view = enclosingScrollView()) view->onTouchEnded(touch);
    return;
  }
  // Touch state is reset before activate(), so a callback that removes or disables this menu finds
  // no press in progress.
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
  if (scrolling_) {
    scrolling_ = false;
    if (ScrollView* view = enclosingScrollView()) view->onTouchCancelled(touch);
    return;
  }
  if (selected_) selected_->unselected();
  selected_.reset();
}

}  // namespace engine
