#pragma once

#include <memory>

#include "engine/nodes/Layer.h"

namespace engine {

// A window onto a taller container that the player drags up and down. The container's
// position is the content offset; dragging keeps the content's edges within the view (content
// shorter than the view stays at its top). Drawing is clipped to the view.
class ScrollView : public Layer {
 public:
  static std::shared_ptr<ScrollView> create(Size viewSize, std::shared_ptr<Node> container = {});
  ScrollView();

  void setViewSize(Size size);
  Size getViewSize() const { return getContentSize(); }
  Node* getContainer() const { return container_.get(); }
  void setContainer(std::shared_ptr<Node> container);
  // The size of what scrolls (the container's content size).
  void setScrollContentSize(Size size);
  Size getScrollContentSize() const;
  // Moves the content as given (no clamping); animated moves take 0.15 s.
  void setContentOffset(Vec2 offset, bool animated = false);
  Vec2 getContentOffset() const;
  Vec2 minContainerOffset() const;
  Vec2 maxContainerOffset() const { return {0, 0}; }
  void setClippingToBounds(bool clip) { clipping_ = clip; }
  bool isClippingToBounds() const { return clipping_; }
  bool isDragging() const { return dragging_; }

  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(const Touch& touch) override;
  void onTouchMoved(const Touch& touch) override;
  void onTouchEnded(const Touch& touch) override;
  void onTouchCancelled(const Touch& touch) override;
  // Takes over a touch that began on something inside the view (a button the finger then
  // dragged away from), as if the view had claimed it from the start.
  void adoptTouch(const Touch& touch);

 protected:
  void beforeChildren(RenderQueue& queue, const AffineTransform& nodeToWorld) override;
  void afterChildren(RenderQueue& queue) override;

 private:
  std::shared_ptr<Node> container_;
  bool clipping_ = true;
  bool dragging_ = false;
  int trackedTouch_ = -1;
};

}  // namespace engine
