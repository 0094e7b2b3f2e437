#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/notifications/NotificationCenter.h"

namespace engine {

class Action;
class RenderQueue;
struct Touch;
using ActionPtr = std::unique_ptr<Action>;

// The element of the scene graph. Nodes are always owned by std::shared_ptr (make them with
// Node::create or the create of a subclass); a parent owns its children.
//
// Lifecycle, the one order every node follows:
//   added to a running parent, or its scene starts running:  onEnter (parent before children),
//     then onEnterTransitionDidFinish once the scene's transition (if any) is over;
//   removed from a running parent, or its scene stops:        onExitTransitionDidStart, then
//     onExit (children before parent); with cleanup, its actions, timers, touch handlers and
//     observers are dropped as well.
// Actions and timers of a node run only while it is running (in the running scene), so a
// pushed scene stands still until it is popped. Lifecycle walks use a snapshot of the children,
// so a hook may add or remove children freely.
class Node : public std::enable_shared_from_this<Node> {
 public:
  static std::shared_ptr<Node> create();
  Node();
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Geometry. The position is where the anchor point sits in the parent's coordinates
  // (or, for nodes that ignore their anchor point for positioning, where the bottom-left is).
  void setPosition(Vec2 p);
  void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
  void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
  void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }
  Vec2 getPosition() const { return position_; }
  void setAnchorPoint(Vec2 a);
  Vec2 getAnchorPoint() const { return anchorPoint_; }
  Vec2 getAnchorPointInPoints() const;
  virtual void setContentSize(Size s);
  Size getContentSize() const { return contentSize_; }
  void setScale(float s);
  void setScaleX(float s);
  void setScaleY(float s);
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  void setIgnoreAnchorPointForPosition(bool ignore);
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition_; }

  // Appearance. Colour multiplies the node's own pixels (a tint); opacity 0..255.
  // With cascading on, children are drawn with this node's colour/opacity multiplied in.
  virtual void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }
  // True when this node and every ancestor is visible.
  bool isVisibleInHierarchy() const;
  virtual void setOpacity(std::uint8_t o) { opacity_ = o; }
  std::uint8_t getOpacity() const { return opacity_; }
  virtual void setColor(Color3B c) { color_ = c; }
  Color3B getColor() const { return color_; }
  void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
  void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
  bool isCascadeColorEnabled() const { return cascadeColor_; }

  // Identity and ordering.
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& getName() const { return name_; }
  void setLocalZOrder(int z);
  int getLocalZOrder() const { return zOrder_; }

  // Hierarchy.
  void addChild(std::shared_ptr<Node> child);
  void addChild(std::shared_ptr<Node> child, int zOrder);
  void addChild(std::shared_ptr<Node> child, int zOrder, int tag);
  void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeAllChildren(bool cleanup = true);
  void removeFromParent(bool cleanup = true);
  Node* getParent() const { return parent_; }
  // The first child with the tag in drawing order, or null.
  Node* getChildByTag(int tag) const;
  template <class T>
  T* getChildByTag(int tag) const {
    return dynamic_cast<T*>(getChildByTag(tag));
  }
  // Children in drawing order: z-order, then the order in which they were added.
  const std::vector<std::shared_ptr<Node>>& getChildren() const;
  std::size_t getChildrenCount() const { return children_.size(); }
  // The root of the tree this node is in (the scene, while it is running).
  Node* getRoot();
  // True for the node itself and everything under it.
  bool isDescendantOf(const Node& ancestor) const;

  // Lifecycle hooks; overrides must call the base.
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  virtual void onExit();
  // Drops actions, timers, touch handlers and observers of this node and its subtree.
  virtual void cleanup();
  bool isRunning() const { return running_; }

  // Actions.
  Action* runAction(ActionPtr action);
  Action* runAction(ActionPtr action, int tag);
  void stopAllActions();
  void stopAction(Action* action);
  // Stops every running action with the tag.
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  std::size_t getNumberOfRunningActions() const;

  // Scheduling. Callbacks run only while the node is running and never after it is destroyed.
  void scheduleUpdate();
  void unscheduleUpdate();
  virtual void update(float dt);
  void scheduleOnce(std::function<void()> fn, float delay, std::string key);
  // Calls fn every interval seconds (0: every frame), with the time since its previous call.
  void schedule(std::function<void(float)> fn, float interval, std::string key);
  void unschedule(std::string_view key);
  bool isScheduled(std::string_view key) const;
  void unscheduleAll();

  // Notifications observed for as long as this node lives (or until cleanup / stopObserving).
  void observe(std::string name, NotificationCenter::Handler handler);
  void stopObserving(std::string_view name);

  // Targeted touches. Lower priority values are asked first; menus sit above -1 handlers.
  // A node receives touches only while running and visible in the hierarchy.
  void registerTouchHandler(int priority, bool swallowsTouches);
  void unregisterTouchHandler();
  virtual bool onTouchBegan(const Touch& touch);
  virtual void onTouchMoved(const Touch& touch);
  virtual void onTouchEnded(const Touch& touch);
  virtual void onTouchCancelled(const Touch& touch);
  // The back key (Escape on the desktop), delivered while the node is running.
  void setBackKeyEnabled(bool enabled);
  virtual void onBackKey();
  // A desktop's Escape that found no back button to press (see topmostBackButton); by default
  // the back key. A scene with something open and no way back from it may ignore it.
  virtual void onEscapeKey();

  // Transforms and spaces.
  AffineTransform nodeToParentTransform() const;
  AffineTransform parentToNodeTransform() const { return nodeToParentTransform().inverted(); }
  AffineTransform nodeToWorldTransform() const;
  AffineTransform worldToNodeTransform() const { return nodeToWorldTransform().inverted(); }
  Vec2 convertToNodeSpace(Vec2 worldPoint) const;
  Vec2 convertToWorldSpace(Vec2 nodePoint) const;
  // The node's rectangle (0, 0, content size) in the parent's coordinates.
  Rect getBoundingBox() const;
  // The same rectangle in world (scene) coordinates.
  Rect getWorldBoundingBox() const;

  // Drawing: `visit` walks the visible tree in drawing order; `draw` adds this node's own
  // picture to the queue.
  void visit(RenderQueue& queue, const AffineTransform& parentToWorld, Color3B parentColor,
             std::uint8_t parentOpacity);
  virtual void draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
                    std::uint8_t opacity);

  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }

 protected:
  // Visit hooks for nodes that clip or draw around their children.
  virtual void beforeChildren(RenderQueue&, const AffineTransform&) {}
  virtual void afterChildren(RenderQueue&) {}

 private:
  void sortChildrenIfNeeded() const;
  void detachChild(std::size_t index, bool cleanup);

  Vec2 position_;
  Vec2 anchorPoint_;
  Size contentSize_;
  float scaleX_ = 1;
  float scaleY_ = 1;
  bool ignoreAnchorPointForPosition_ = false;
  bool visible_ = true;
  std::uint8_t opacity_ = 255;
  Color3B color_;
  bool cascadeOpacity_ = false;
  bool cascadeColor_ = false;
  int tag_ = -1;
  std::string name_;
  int zOrder_ = 0;
  std::uint64_t arrivalOrder_ = 0;
  bool running_ = false;
  bool transitionFinished_ = false;

  Node* parent_ = nullptr;
  mutable std::vector<std::shared_ptr<Node>> children_;
  mutable bool childrenDirty_ = false;

  std::vector<NotificationCenter::Subscription> subscriptions_;
};

}  // namespace engine
