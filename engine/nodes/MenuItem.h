#pragma once

#include <functional>
#include <memory>

#include "engine/nodes/Node.h"

namespace engine {

// A button picture inside a Menu: the normal image, swapped for the pressed image while a
// finger is on it; fires its callback, with itself as the sender, when the touch ends on it.
// Anchored at its centre; its size is the normal image's. Colour and opacity cascade to the
// images, so tinting the item tints the button.
class MenuItem : public Node {
 public:
  using Callback = std::function<void(MenuItem& sender)>;

  static std::shared_ptr<MenuItem> create(std::shared_ptr<Node> normal,
                                          std::shared_ptr<Node> pressed, Callback callback = {});
  // Calls target->method(sender) for as long as the target lives; never after.
  template <class T>
  static std::shared_ptr<MenuItem> create(std::shared_ptr<Node> normal,
                                          std::shared_ptr<Node> pressed, T* target,
                                          void (T::*method)(MenuItem&)) {
    auto item = create(std::move(normal), std::move(pressed));
    item->setTarget(target, method);
    return item;
  }
  MenuItem();

  void setCallback(Callback callback) { callback_ = std::move(callback); }
  template <class T>
  void setTarget(T* target, void (T::*method)(MenuItem&)) {
    std::weak_ptr<Node> weak = target ? target->weak_from_this() : std::weak_ptr<Node>();
    callback_ = [weak, method](MenuItem& sender) {
      if (auto alive = weak.lock()) (static_cast<T*>(alive.get())->*method)(sender);
    };
  }

  void setNormalImage(std::shared_ptr<Node> image);
  void setSelectedImage(std::shared_ptr<Node> image);
  void setDisabledImage(std::shared_ptr<Node> image);
  Node* getNormalImage() const { return normal_.get(); }
  Node* getSelectedImage() const { return selected_.get(); }
  Node* getDisabledImage() const { return disabled_.get(); }

  virtual void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  void selected();
  void unselected();
  bool isSelected() const { return isSelected_; }
  // Fires the callback (when enabled).
  void activate();
  // Whether a world point lands on the item's rectangle.
  bool hitTest(Vec2 worldPoint) const;
  // The button that closes the screen it is on, or goes back from it: a desktop's Escape
  // presses the topmost one a player could press (topmostBackButton).
  void setBackButton(bool back) { backButton_ = back; }
  bool isBackButton() const { return backButton_; }

 private:
  void replaceImage(std::shared_ptr<Node>& slot, std::shared_ptr<Node> image);
  void updateImagesVisibility();

  std::shared_ptr<Node> normal_;
  std::shared_ptr<Node> selected_;
  std::shared_ptr<Node> disabled_;
  Callback callback_;
  bool enabled_ = true;
  bool isSelected_ = false;
  bool backButton_ = false;
};

// Of the back buttons under `root` that are live (running, shown, enabled, in an enabled menu;
// one scrolled out of its view counts), the one drawn last, which lies on top; null when there
// is none.
MenuItem* topmostBackButton(Node& root);

}  // namespace engine
