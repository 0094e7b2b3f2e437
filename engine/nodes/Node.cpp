/*
 * Implements the scene tree: shared ownership runs downward through the child list, while each
 * child holds a plain pointer up to its parent. addChild and detachChild link and unlink nodes and
 * fire the lifecycle hooks when the parent is running; the hooks then pass down the subtree.
 * Actions, timers and touch handling are forwarded to the current Engine's services, with the node
 * as the key. Drawing goes through visit, which combines transforms, tint and opacity on the way
 * down and relies on the lazily sorted child list.
 */
#include "engine/nodes/Node.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/actions/ActionManager.h"
#include "engine/base/Engine.h"
#include "engine/render/RenderQueue.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/touch/TouchDispatcher.h"

namespace engine {
namespace {

// Shared by all nodes and only ever counting up, so a child that is removed and added again goes
// behind its siblings of equal z-order.
std::atomic<std::uint64_t> g_arrival{0};

// Treats 255 as one, so white leaves the other colour unchanged; 200 with 128 gives 25600 / 255 =
// 100, rounded down.
Color3B multiply(Color3B a, Color3B b) {
  return {static_cast<unsigned char>(a.r * b.r / 255), static_cast<unsigned char>(a.g * b.g / 255),
          static_cast<unsigned char>(a.b * b.b / 255)};
}

}  // namespace

std::shared_ptr<Node> Node::create() {
  return std::make_shared<Node>();
}

Node::Node() = default;

Node::~Node() {
  // A child that is also held elsewhere outlives this node and must not keep a pointer to it. No
  // exit hooks run here.
  for (auto& child : children_) child->parent_ = nullptr;
}

void Node::setPosition(Vec2 p) {
  position_ = p;
}
void Node::setAnchorPoint(Vec2 a) {
  anchorPoint_ = a;
}
Vec2 Node::getAnchorPointInPoints() const {
  return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}
void Node::setContentSize(Size s) {
  contentSize_ = s;
}
void Node::setScale(float s) {
  scaleX_ = scaleY_ = s;
}
void Node::setScaleX(float s) {
  scaleX_ = s;
}
void Node::setScaleY(float s) {
  scaleY_ = s;
}
void Node::setIgnoreAnchorPointForPosition(bool ignore) {
  ignoreAnchorPointForPosition_ = ignore;
}

bool Node::isVisibleInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_) {
    if (!n->visible_) return false;
  }
  return true;
}

void Node::setLocalZOrder(int z) {
  if (z == zOrder_) return;
  zOrder_ = z;
  // Only marks the list; the sort waits for the next getChildren, so many changes in a row cost
  // one sort.
  if (parent_) parent_->childrenDirty_ = true;
}

// --- hierarchy ---

void Node::addChild(std::shared_ptr<Node> child) {
  // Read before the move below, which leaves child empty. A null child is passed on to the checks
  // in the last overload.
  const int z = child ? child->zOrder_ : 0;
  addChild(std::move(child), z);
}

void Node::addChild(std::shared_ptr<Node> child, int zOrder) {
  const int tag = child ? child->tag_ : -1;
  addChild(std::move(child), zOrder, tag);
}

void Node::addChild(std::shared_ptr<Node> child, int zOrder, int tag) {
  assert(child && "addChild: child is null");
  assert(!child->parent_ && "addChild: child already has a parent");
  assert(child.get() != this && "addChild: a node cannot be its own child");
  // With asserts compiled out, a bad add ends here and changes nothing.
  if (!child || child->parent_ || child.get() == this) return;
  child->zOrder_ = zOrder;
  child->tag_ = tag;
  child->arrivalOrder_ = ++g_arrival;
  child->parent_ = this;
  children_.push_back(child);
  childrenDirty_ = true;
  // Runs after the child is linked, so its hooks can already reach the parent and siblings. If the
  // transition is still going on, the second hook comes later from this node's own
  // onEnterTransitionDidFinish.
  if (running_) {
    child->onEnter();
    if (transitionFinished_) child->onEnterTransitionDidFinish();
  }
}

void Node::detachChild(std::size_t index, bool cleanup) {
  // Keeps the child alive until its exit hooks and cleanup have run.
  std::shared_ptr<Node> child = children_[index];
  if (running_ && child->running_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  // Without cleanup the child's actions, timers and handlers stay registered, which suits a node
  // that will be added again.
  if (cleanup) child->cleanup();
  // The hooks may have reordered or removed children; find it again.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  child->parent_ = nullptr;
}

void Node::removeChild(Node* child, bool cleanup) {
  if (!child) return;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) {
      detachChild(i, cleanup);
      return;
    }
  }
}

void Node::removeChildByTag(int tag, bool cleanup) {
  removeChild(getChildByTag(tag), cleanup);
}

void Node::removeAllChildren(bool cleanup) {
  while (!children_.empty()) detachChild(children_.size() - 1, cleanup);
}

void Node::removeFromParent(bool cleanup) {
  // If the parent held the last reference, this node is destroyed before the call returns, so
  // nothing here may touch members afterwards.
  if (parent_) parent_->removeChild(this, cleanup);
}

void Node::sortChildrenIfNeeded() const {
  if (!childrenDirty_) return;
  std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
    if (a->zOrder_ != b->zOrder_) return a->zOrder_ < b->zOrder_;
    // Arrival breaks ties because the list is sorted in place: a child moved from z 0 to 1 and
    // back to 0 returns to its old place among its equals.
    return a->arrivalOrder_ < b->arrivalOrder_;
  });
  childrenDirty_ = false;
}

// The reference is to the live list, so adding or removing children while looping over it breaks
// the loop; copy it first, as the lifecycle hooks do.
const std::vector<std::shared_ptr<Node>>& Node::getChildren() const {
  sortChildrenIfNeeded();
  return children_;
}

Node* Node::getChildByTag(int tag) const {
  for (const auto& c : getChildren()) {
    // Nodes start with tag -1, so a search for -1 finds the first untagged child.
    if (c->tag_ == tag) return c.get();
  }
  return nullptr;
}

Node* Node::getRoot() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

bool Node::isDescendantOf(const Node& ancestor) const {
  for (const Node* n = this; n; n = n->parent_) {
    if (n == &ancestor) return true;
  }
  return false;
}

// --- lifecycle ---

void Node::onEnter() {
  // Set before the walk, so a child added by a hook during it is entered at once by addChild.
  running_ = true;
  transitionFinished_ = false;
  const auto snapshot = getChildren();
  for (const auto& c : snapshot) {
    // Skips children that a hook has removed meanwhile and those that addChild has already
    // entered, so onEnter does not run twice.
    if (c->parent_ == this && !c->running_) c->onEnter();
  }
}

void Node::onEnterTransitionDidFinish() {
  // Set first, so that a child added during the walk, which the snapshot lacks, gets this hook
  // from addChild.
  transitionFinished_ = true;
  const auto snapshot = getChildren();
  for (const auto& c : snapshot) {
    if (c->parent_ == this && c->running_) c->onEnterTransitionDidFinish();
  }
}

void Node::onExitTransitionDidStart() {
  const auto snapshot = getChildren();
  for (const auto& c : snapshot) {
    if (c->parent_ == this) c->onExitTransitionDidStart();
  }
}

void Node::onExit() {
  const auto snapshot = getChildren();
  for (const auto& c : snapshot) {
    if (c->parent_ == this && c->running_) c->onExit();
  }
  // Cleared only after the children have left: if a hook removes a sibling during the walk,
  // detachChild still sees a running parent and runs that sibling's exit hooks.
  running_ = false;
  transitionFinished_ = false;
}

void Node::cleanup() {
  // Tolerates having no engine, unlike the other calls here; subscriptions and children are still
  // cleaned up then.
  if (Engine* e = Engine::currentOrNull()) {
    e->actionManager().removeAllFor(*this);
    e->scheduler().unscheduleAllFor(*this);
    e->touchDispatcher().removeHandler(*this);
    e->touchDispatcher().removeBackKeyHandler(*this);
  }
  subscriptions_.clear();
  const auto snapshot = getChildren();
  for (const auto& c : snapshot) c->cleanup();
}

// --- actions ---

Action* Node::runAction(ActionPtr action) {
  return Engine::current().actionManager().add(*this, std::move(action));
}

Action* Node::runAction(ActionPtr action, int tag) {
  if (action) action->setTag(tag);
  return runAction(std::move(action));
}

void Node::stopAllActions() {
  Engine::current().actionManager().removeAllFor(*this);
}
void Node::stopAction(Action* action) {
  Engine::current().actionManager().remove(action);
}
void Node::stopActionByTag(int tag) {
  Engine::current().actionManager().removeByTag(*this, tag);
}
Action* Node::getActionByTag(int tag) const {
  return Engine::current().actionManager().getByTag(*this, tag);
}
std::size_t Node::getNumberOfRunningActions() const {
  return Engine::current().actionManager().countFor(*this);
}

// --- scheduling ---

void Node::scheduleUpdate() {
  Engine::current().scheduler().scheduleUpdate(*this);
}
void Node::unscheduleUpdate() {
  Engine::current().scheduler().unscheduleUpdate(*this);
}
void Node::update(float) {}
void Node::scheduleOnce(std::function<void()> fn, float delay, std::string key) {
  Engine::current().scheduler().scheduleOnce(*this, std::move(key), std::move(fn), delay);
}
void Node::schedule(std::function<void(float)> fn, float interval, std::string key) {
  Engine::current().scheduler().schedule(*this, std::move(key), std::move(fn), interval);
}
void Node::unschedule(std::string_view key) {
  Engine::current().scheduler().unschedule(*this, key);
}
bool Node::isScheduled(std::string_view key) const {
  return Engine::current().scheduler().isScheduled(*this, key);
}
void Node::unscheduleAll() {
  Engine::current().scheduler().unscheduleAllFor(*this);
}

// --- notifications ---

void Node::observe(std::string name, NotificationCenter::Handler handler) {
  // The handler runs only while this node lives: the subscription dies with the node.
  subscriptions_.push_back(
      Engine::current().notificationCenter().subscribe(std::move(name), std::move(handler)));
}

void Node::stopObserving(std::string_view name) {
  // Drops every subscription under the name, as observe may have added several.
  std::erase_if(subscriptions_, [&](const auto& s) { return s.name() == name; });
}

// --- touches ---

void Node::registerTouchHandler(int priority, bool swallowsTouches) {
  Engine::current().touchDispatcher().addTargetedHandler(*this, priority, swallowsTouches);
}
void Node::unregisterTouchHandler() {
  Engine::current().touchDispatcher().removeHandler(*this);
}
bool Node::onTouchBegan(const Touch&) {
  return false;
}
void Node::onTouchMoved(const Touch&) {}
void Node::onTouchEnded(const Touch&) {}
void Node::onTouchCancelled(const Touch&) {}
void Node::setBackKeyEnabled(bool enabled) {
  auto& dispatcher = Engine::current().touchDispatcher();
  if (enabled) {
    dispatcher.addBackKeyHandler(*this);
  } else {
    dispatcher.removeBackKeyHandler(*this);
  }
}
void Node::onBackKey() {}
void Node::onEscapeKey() {
  onBackKey();
}

// --- transforms ---

AffineTransform Node::nodeToParentTransform() const {
  const Vec2 ap = getAnchorPointInPoints();
  // Ignoring the anchor shifts only the position; scaling still happens around the anchor point.
  const Vec2 p = ignoreAnchorPointForPosition_ ? position_ + ap : position_;
  // The offset makes the anchor land on p. With size 100 by 40, anchor (0.5, 0.5), position (200,
  // 100) and scale 2, the anchor is (50, 20) in points and the bottom-left corner lands at (100,
  // 60).
  return {scaleX_, 0, 0, scaleY_, p.x - scaleX_ * ap.x, p.y - scaleY_ * ap.y};
}

AffineTransform Node::nodeToWorldTransform() const {
  AffineTransform t = nodeToParentTransform();
  // Each parent multiplies from the left, so the node's own transform applies first, matching the
  // order in visit.
  for (const Node* n = parent_; n; n = n->parent_) t = n->nodeToParentTransform() * t;
  return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
  return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
  return nodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
  return nodeToParentTransform().apply(Rect(0, 0, contentSize_.width, contentSize_.height));
}

Rect Node::getWorldBoundingBox() const {
  return nodeToWorldTransform().apply(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// --- drawing ---

void Node::visit(RenderQueue& queue, const AffineTransform& parentToWorld, Color3B parentColor,
                 std::uint8_t parentOpacity) {
  if (!visible_) return;
  const AffineTransform world = parentToWorld * nodeToParentTransform();
  const Color3B color = multiply(parentColor, color_);
  const auto opacity = static_cast<std::uint8_t>(parentOpacity * opacity_ / 255);
  // Without cascading the children start again from white, and from 255 below, so tints and
  // opacity from further up stop here too.
  const Color3B childColor = cascadeColor_ ? color : Color3B::white();
  const std::uint8_t childOpacity = cascadeOpacity_ ? opacity : 255;

  // Comes before the children with negative z-order and the node's own picture, so a clip set here
  // covers those as well.
  beforeChildren(queue, world);
  const auto& kids = getChildren();
  std::size_t i = 0;
  // The list is sorted, so the children below zero form its front part and are drawn behind this
  // node's picture; the second loop carries on from the same index.
  for (; i < kids.size() && kids[i]->zOrder_ < 0; ++i) {
    kids[i]->visit(queue, world, childColor, childOpacity);
  }
  draw(queue, world, color, opacity);
  for (; i < kids.size(); ++i) kids[i]->visit(queue, world, childColor, childOpacity);
  afterChildren(queue);
}

void Node::draw(RenderQueue&, const AffineTransform&, Color3B, std::uint8_t) {}

}  // namespace engine
