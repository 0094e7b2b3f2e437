#pragma once

#include <memory>

#include "engine/nodes/Layer.h"
#include "engine/nodes/MenuItem.h"

namespace engine {

// Holds menu items and turns touches into presses. It registers at the menu priority while it
// runs, so it is asked before screens that take touches anywhere. A hidden menu, a menu under a
// hidden parent, a disabled menu or a disabled item takes no touch. A new menu sits at (0, 0)
// and is window-sized. Inside a scroll view, a press the finger drags further than a tap's
// wobble becomes a scroll of that view and presses nothing.
class ScrollView;

class Menu : public Layer {
 public:
  static std::shared_ptr<Menu> create();
  static std::shared_ptr<Menu> create(std::shared_ptr<MenuItem> item);
  Menu();

  // Menus of the host's own dialogs sit above the game's (TouchPriority::kHostOverlay).
  void setHandlerPriority(int priority);
  int getHandlerPriority() const { return priority_; }
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  // The item being pressed, if any.
  MenuItem* selectedItem() const { return selected_.get(); }

  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(const Touch& touch) override;
  void onTouchMoved(const Touch& touch) override;
  void onTouchEnded(const Touch& touch) override;
  void onTouchCancelled(const Touch& touch) override;

 private:
  std::shared_ptr<MenuItem> itemAt(Vec2 worldPoint) const;
  ScrollView* enclosingScrollView() const;

  bool enabled_ = true;
  int priority_;
  std::shared_ptr<MenuItem> selected_;
  int trackedTouch_ = -1;
  // The tracked touch went to the enclosing scroll view; its moves and end are passed on.
  bool scrolling_ = false;
};

}  // namespace engine
