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

// A dead node's entries wait for the next purge; a new node may meanwhile get its address.
bool ActionManager::isLive(const EntryPtr& e) {
  return !e->stopped && !e->target.expired();
}

Action* ActionManager::add(Node& target, ActionPtr action) {
  if (!action) return nullptr;
  auto entry = std::make_shared<Entry>();
  entry->target = target.weak_from_this();
  entry->targetKey = &target;
  entry->action = std::move(action);
  Action* raw = entry->action.get();
  entries_.push_back(entry);
  byTarget_[&target].push_back(std::move(entry));
  raw->start(target);
  return raw;
}

const std::vector<ActionManager::EntryPtr>* ActionManager::entriesOf(const Node& target) const {
  auto it = byTarget_.find(&target);
  return it == byTarget_.end() ? nullptr : &it->second;
}

void ActionManager::cancel(Entry& entry) {
  if (entry.stopped) return;
  entry.stopped = true;
  purgeDue_ = true;
  if (auto target = entry.target.lock()) entry.action->stop(*target);
  purge();
}

void ActionManager::remove(Action* action) {
  for (auto& e : entries_) {
    if (!e->stopped && e->action.get() == action) {
      const EntryPtr keep = e;
      cancel(*keep);
      return;
    }
  }
}

void ActionManager::removeAllFor(const Node& target) {
  const auto* list = entriesOf(target);
  if (!list) return;
  // A copy: stopping an action may run code that adds or removes actions.
  const std::vector<EntryPtr> snapshot = *list;
  const bool wasUpdating = updating_;
  updating_ = true;
  for (const EntryPtr& e : snapshot) {
    if (isLive(e)) cancel(*e);
  }
  updating_ = wasUpdating;
  purge();
}

void ActionManager::removeByTag(const Node& target, int tag) {
  const auto* list = entriesOf(target);
  if (!list) return;
  const std::vector<EntryPtr> snapshot = *list;
  const bool wasUpdating = updating_;
  updating_ = true;
  for (const EntryPtr& e : snapshot) {
    if (isLive(e) && e->action->getTag() == tag) cancel(*e);
  }
  updating_ = wasUpdating;
  purge();
}

Action* ActionManager::getByTag(const Node& target, int tag) const {
  if (const auto* list = entriesOf(target)) {
    for (const EntryPtr& e : *list) {
      if (isLive(e) && e->action->getTag() == tag) return e->action.get();
    }
  }
  return nullptr;
}

std::size_t ActionManager::countFor(const Node& target) const {
  const auto* list = entriesOf(target);
  if (!list) return 0;
  return static_cast<std::size_t>(std::count_if(list->begin(), list->end(), isLive));
}

std::size_t ActionManager::totalCount() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), isLive));
}

void ActionManager::update(double dt, const Node* subtree) {
  const bool wasUpdating = updating_;
  updating_ = true;
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // No purge runs while stepping, so the entry outlives the step without a reference of
    // its own (adding an action may move the vector, never the entry).
    Entry* e = entries_[i].get();
    if (e->stopped) continue;
    std::shared_ptr<Node> target = e->target.lock();
    if (!target) {
      e->stopped = true;
      purgeDue_ = true;
      continue;
    }
    if (!target->isRunning() || (subtree && !target->isDescendantOf(*subtree))) continue;
    ActionContext ctx(&e->stopped);
    e->action->step(*target, dt, ctx);
    if (!e->stopped && e->action->isDone()) {
      e->stopped = true;
      purgeDue_ = true;
      e->action->stop(*target);
    }
  }
  updating_ = wasUpdating;
  purge();
}

void ActionManager::purge() {
  // Most frames stop nothing; a dead node's entries are found stopped by the next update.
  if (updating_ || !purgeDue_) return;
  purgeDue_ = false;
  bool any = false;
  for (const EntryPtr& e : entries_) {
    // Entries of dead nodes go too, so a node born at their address starts clean.
    if (!e->stopped && e->target.expired()) e->stopped = true;
    if (!e->stopped) continue;
    any = true;
    auto it = byTarget_.find(e->targetKey);
    if (it == byTarget_.end()) continue;
    std::erase(it->second, e);
    if (it->second.empty()) byTarget_.erase(it);
  }
  if (any) std::erase_if(entries_, [](const EntryPtr& e) { return e->stopped; });
}

}  // namespace engine
