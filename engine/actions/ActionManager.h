#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/actions/Action.h"

namespace engine {

class Node;

// Steps every running action once per frame. An action belongs to its target: it runs only
// while the target is running and ends when the target is destroyed. Actions added while the
// manager steps get their first step in the next frame.
class ActionManager {
 public:
  ActionManager();
  ~ActionManager();

  // Starts the action on the target now; its first step comes with the next frame.
  Action* add(Node& target, ActionPtr action);
  void remove(Action* action);
  void removeAllFor(const Node& target);
  void removeByTag(const Node& target, int tag);
  Action* getByTag(const Node& target, int tag) const;
  std::size_t countFor(const Node& target) const;
  std::size_t totalCount() const;

  // With `subtree`, only the actions of that node and its descendants step.
  void update(double dt, const Node* subtree = nullptr);

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;
  static bool isLive(const EntryPtr& e);
  void cancel(Entry& entry);
  void purge();
  // The target's actions in the order they were added; null when it has none.
  const std::vector<EntryPtr>* entriesOf(const Node& target) const;

  // Step order.
  std::vector<EntryPtr> entries_;
  // The same entries by target, so per-node lookups do not walk every action of the scene.
  std::unordered_map<const Node*, std::vector<EntryPtr>> byTarget_;
  bool updating_ = false;
  bool purgeDue_ = false;
};

}  // namespace engine
