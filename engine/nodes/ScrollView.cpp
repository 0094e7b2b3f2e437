/*
 * Scrolls a container node vertically under one tracked finger. A touch that begins inside the
 * view is claimed by id, its moves shift the container within limits, and its end or cancel frees
 * the view for another touch. The container's position is the only record of the offset, shared by
 * dragging and by direct or animated moves. With clipping on, the children are drawn between a
 * push and a pop of the view's rectangle.
 */
#include "engine/nodes/ScrollView.h"

#include <algorithm>

#include "engine/actions/Actions.h"
#include "engine/render/RenderQueue.h"
#include "engine/touch/Touch.h"
#include "engine/touch/TouchDispatcher.h"

namespace engine {
namespace {
constexpr int kOffsetActionTag = 0x5C011;
constexpr double kAnimatedOffsetSeconds = 0.15;
}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(Size viewSize, std::shared_ptr<Node> container) {
  auto view = std::make_shared<ScrollView>();
  view->setViewSize(viewSize);
  if (container) view->setContainer(std::move(container));
  return view;
}

ScrollView::ScrollView() {
  setContainer(Node::create());
}

void ScrollView::setViewSize(Size size) {
  setContentSize(size);
}

void ScrollView::setContainer(std::shared_ptr<Node> container) {
  if (container_) removeChild(container_.get(), true);
  container_ = std::move(container);
  if (!container_) return;
  container_->setIgnoreAnchorPointForPosition(false);
  // Anchoring at the lower-left corner makes the position equal to the content offset.
  container_->setAnchorPoint({0, 0});
  container_->setPosition(0, 0);
  addChild(container_);
}

void ScrollView::setScrollContentSize(Size size) {
  container_->setContentSize(size);
}
Size ScrollView::getScrollContentSize() const {
  return container_->getContentSize();
}

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
  // A running animated move would otherwise keep overwriting the new position.
  container_->stopActionByTag(kOffsetActionTag);
  if (animated) {
    container_->runAction(moveTo(kAnimatedOffsetSeconds, offset), kOffsetActionTag);
  } else {
    container_->setPosition(offset);
  }
}

Vec2 ScrollView::getContentOffset() const {
  return container_->getPosition();
}

Vec2 ScrollView::minContainerOffset() const {
  const Size view = getViewSize();
  const Size content = getScrollContentSize();
  // A 300-high view over 1000-high content at scale 1 gives -700, where the content's top meets
  // the view's top; 200-high content gives 100.
  return {view.width - content.width * container_->getScaleX(),
          view.height - content.height * container_->getScaleY()};
}

void ScrollView::onEnter() {
  Layer::onEnter();
  registerTouchHandler(TouchPriority::kScrollView, true);
}

void ScrollView::onExit() {
  unregisterTouchHandler();
  dragging_ = false;
  // With the handler unregistered, no end event will come to free the id, and a leftover id would
  // make onTouchBegan refuse later touches.
  trackedTouch_ = -1;
  Layer::onExit();
}

bool ScrollView::onTouchBegan(const Touch& touch) {
  if (trackedTouch_ != -1 || !isVisibleInHierarchy()) return false;
  if (!getWorldBoundingBox().containsPoint(touch.location)) return false;
  container_->stopActionByTag(kOffsetActionTag);
  trackedTouch_ = touch.id;
  dragging_ = true;
  return true;
}

void ScrollView::adoptTouch(const Touch& touch) {
  if (trackedTouch_ != -1) return;
  container_->stopActionByTag(kOffsetActionTag);
  trackedTouch_ = touch.id;
  dragging_ = true;
  Touch fromStart = touch;
  // Applies the whole distance since the touch began, not just the last step: at scale 1, a finger
  // that went from y 100 to 130 moves the content by 30, within the limits.
  fromStart.previousLocation = touch.startLocation;
  onTouchMoved(fromStart);
}

void ScrollView::onTouchMoved(const Touch& touch) {
  if (touch.id != trackedTouch_) return;
  // The finger's movement in this view's own units (the view may be scaled).
  const Vec2 now = convertToNodeSpace(touch.location);
  const Vec2 before = convertToNodeSpace(touch.previousLocation);
  const Vec2 min = minContainerOffset();
  Vec2 offset = getContentOffset();
  // The lower limit is applied last, so it wins when the content is shorter than the view and
  // min.y is above 0.
  offset.y = std::max(min.y, std::min(0.0f, offset.y + (now.y - before.y)));
  container_->setPosition(offset);
}

void ScrollView::onTouchEnded(const Touch& touch) {
  if (touch.id != trackedTouch_) return;
  trackedTouch_ = -1;
  dragging_ = false;
}

void ScrollView::onTouchCancelled(const Touch& touch) {
  onTouchEnded(touch);
}

void ScrollView::beforeChildren(RenderQueue& queue, const AffineTransform& nodeToWorld) {
  if (!clipping_) return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::PushClip;
  const Size s = getViewSize();
  cmd.clip = nodeToWorld.apply(Rect(0, 0, s.width, s.height));
  queue.add(cmd);
}

void ScrollView::afterChildren(RenderQueue& queue) {
  if (!clipping_) return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::PopClip;
  queue.add(cmd);
}

}  // namespace engine
