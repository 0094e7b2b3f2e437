/*
 * Routes each touch to registered nodes by priority and remembers which handlers claimed it. A
 * begin offers the touch down the sorted list; later moves, ends and cancels go only to handlers
 * whose claimed set holds its id. Callbacks may add or remove handlers, so dispatch walks a copy
 * of the list whose entries are shared with the original, and removal sets a flag that the copy
 * sees too. Entries are erased once no dispatch is running. Back and escape keys use a separate
 * list without priorities.
 */
#include "engine/touch/TouchDispatcher.h"

#include <algorithm>

#include "engine/nodes/Node.h"

namespace engine {
namespace {

bool canReceive(const Node& node) {
  return node.isRunning() && node.isVisibleInHierarchy();
}

}  // namespace

TouchDispatcher::TouchDispatcher() = default;
TouchDispatcher::~TouchDispatcher() = default;

void TouchDispatcher::addTargetedHandler(Node& node, int priority, bool swallowsTouches) {
  for (auto& h : handlers_) {
    if (h->key == &node && !h->removed) {
      // Registering again only updates how it is asked.
      h->priority = priority;
      h->swallows = swallowsTouches;
      return;
    }
  }
  auto h = std::make_shared<Handler>();
  // The node must already be owned by a shared_ptr, so not in its constructor: otherwise this
  // pointer is empty and the next purge drops the entry.
  h->node = node.weak_from_this();
  h->key = &node;
  h->priority = priority;
  h->swallows = swallowsTouches;
  h->order = nextOrder_++;
  handlers_.push_back(std::move(h));
  // Lower priorities are asked first, ties in order of registration: priorities 0, -1, 0 are asked
  // as second, first, third.
  std::stable_sort(handlers_.begin(), handlers_.end(), [](const auto& a, const auto& b) {
    if (a->priority != b->priority) return a->priority < b->priority;
    return a->order < b->order;
  });
}

void TouchDispatcher::removeHandler(const Node& node) {
  for (auto& h : handlers_) {
    if (h->key == &node) h->removed = true;
  }
  purge();
}

bool TouchDispatcher::hasHandler(const Node& node) const {
  return std::any_of(handlers_.begin(), handlers_.end(),
                     [&](const auto& h) { return h->key == &node && !h->removed; });
}

std::size_t TouchDispatcher::handlerCount() const {
  return static_cast<std::size_t>(
      std::count_if(handlers_.begin(), handlers_.end(), [](const auto& h) { return !h->removed; }));
}

void TouchDispatcher::purge() {
  // A counter rather than a flag, because a callback may start another dispatch; only the
  // outermost one erases.
  if (dispatching_ > 0) return;
  std::erase_if(handlers_, [](const auto& h) { return h->removed || h->node.expired(); });
}

void TouchDispatcher::touchBegan(int id, Vec2 location) {
  Touch& touch = touches_[id];
  touch = Touch{id, location, location, location};
  // Copied because a callback may end this touch and erase its map entry.
  const Touch snapshotTouch = touch;
  ++dispatching_;
  const auto snapshot = handlers_;
  for (const auto& h : snapshot) {
    if (h->removed) continue;
    std::shared_ptr<Node> node = h->node.lock();
    if (!node || !canReceive(*node)) continue;
    if (node->onTouchBegan(snapshotTouch)) {
      h->claimed.insert(id);
      // Handlers further down never claim this touch, so they get none of its later events.
      if (h->swallows) break;
    }
  }
  --dispatching_;
  purge();
}

void TouchDispatcher::touchMoved(int id, Vec2 location) {
  deliver(id, location, Phase::Moved);
}
void TouchDispatcher::touchEnded(int id, Vec2 location) {
  deliver(id, location, Phase::Ended);
}
void TouchDispatcher::touchCancelled(int id, Vec2 location) {
  deliver(id, location, Phase::Cancelled);
}

void TouchDispatcher::deliver(int id, Vec2 location, Phase phase) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;  // a move or end of a touch that never began here
  it->second.previousLocation = it->second.location;
  it->second.location = location;
  const Touch touch = it->second;
  // Erased before the callbacks run, so a callback that cancels all touches does not deliver this
  // one again.
  if (phase != Phase::Moved) touches_.erase(it);

  ++dispatching_;
  const auto snapshot = handlers_;
  for (const auto& h : snapshot) {
    if (h->removed || !h->claimed.count(id)) continue;
    if (phase != Phase::Moved) h->claimed.erase(id);
    // Visibility is not asked again here: a node hidden in mid-touch still hears the end of what
    // it claimed.
    std::shared_ptr<Node> node = h->node.lock();
    if (!node) continue;
    switch (phase) {
      case Phase::Moved:
        node->onTouchMoved(touch);
        break;
      case Phase::Ended:
        node->onTouchEnded(touch);
        break;
      case Phase::Cancelled:
        node->onTouchCancelled(touch);
        break;
    }
  }
  --dispatching_;
  purge();
}

void TouchDispatcher::cancelAllTouches() {
  // Collected first, since each cancel erases from touches_.
  std::vector<std::pair<int, Vec2>> open;
  for (const auto& [id, t] : touches_) open.emplace_back(id, t.location);
  for (const auto& [id, p] : open) touchCancelled(id, p);
}

void TouchDispatcher::addBackKeyHandler(Node& node) {
  // Adding a node again moves it to the end instead of listing it twice.
  removeBackKeyHandler(node);
  backKeyNodes_.push_back(node.weak_from_this());
}

void TouchDispatcher::removeBackKeyHandler(const Node& node) {
  std::erase_if(backKeyNodes_, [&](const auto& w) {
    auto n = w.lock();
    return !n || n.get() == &node;
  });
}

void TouchDispatcher::backKeyPressed() {
  const auto snapshot = backKeyNodes_;
  for (const auto& w : snapshot) {
    if (auto n = w.lock(); n && n->isRunning()) n->onBackKey();
  }
}

void TouchDispatcher::escapeKeyPressed() {
  const auto snapshot = backKeyNodes_;
  for (const auto& w : snapshot) {
    if (auto n = w.lock(); n && n->isRunning()) n->onEscapeKey();
  }
}

}  // namespace engine
