#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/nodes/Node.h"

namespace engine {

struct ActionManager::Entry {
  std::weak_ptr<Node> target;
  const Node* targetKey = nullptr;  // identity only
  std::unique_ptr<Action> action;
  bool stopped = false;
};

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() = default;

Action* ActionManager::add(Node& target, ActionPtr action) {
  if (!action) return nullptr;
  auto entry = std::make_shared<Entry>();
  entry->target = target.weak_from_this();
  entry->targetKey = &target;
  entry->action = std::move(action);
  Action* raw = entry->action.get();
  entries_.push_back(entry);
  raw->start(target);
  return raw;
}

void ActionManager::cancel(Entry& entry) {
  if (entry.stopped) return;
  entry.stopped = true;
  if (auto target = entry.target.lock()) entry.action->stop(*target);
  if (!updating_) purge();
}

void ActionManager::remove(Action* action) {
  for (auto& e : entries_) {
    if (!e->stopped && e->action.get() == action) {
      cancel(*e);
      return;
    }
  }
}

void ActionManager::removeAllFor(const Node& target) {
  // Index loop: stopping an action may run code that adds actions.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto e = entries_[i];
    if (e->targetKey == &target && !e->stopped) cancel(*e);
  }
}

void ActionManager::removeByTag(const Node& target, int tag) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto e = entries_[i];
    if (e->targetKey == &target && !e->stopped && e->action->getTag() == tag) cancel(*e);
  }
}

Action* ActionManager::getByTag(const Node& target, int tag) const {
  for (const auto& e : entries_) {
    if (e->targetKey == &target && !e->stopped && e->action->getTag() == tag) {
      return e->action.get();
    }
  }
  return nullptr;
}

std::size_t ActionManager::countFor(const Node& target) const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [&](const auto& e) { return e->targetKey == &target && !e->stopped; }));
}

std::size_t ActionManager::totalCount() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->stopped; }));
}

void ActionManager::update(double dt, const Node* subtree) {
  updating_ = true;
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Held for the step: the action may stop itself or destroy its target's parent.
    std::shared_ptr<Entry> e = entries_[i];
    if (e->stopped) continue;
    std::shared_ptr<Node> target = e->target.lock();
    if (!target) {
      e->stopped = true;
      continue;
    }
    if (!target->isRunning() || (subtree && !target->isDescendantOf(*subtree))) continue;
    ActionContext ctx(&e->stopped);
    e->action->step(*target, dt, ctx);
    if (!e->stopped && e->action->isDone()) {
      e->stopped = true;
      e->action->stop(*target);
    }
  }
  updating_ = false;
  purge();
}

void ActionManager::purge() {
  if (updating_) return;
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->stopped; }),
      entries_.end());
}

}  // namespace engine
