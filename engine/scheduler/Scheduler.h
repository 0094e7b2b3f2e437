#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Node;

// Per-frame updates and timers. Each entry belongs to a node (it runs only while the node is
// running, and never after the node is destroyed) or to nobody (a global entry).
// One tick runs the per-frame updates, then the timers, each in the order they were scheduled.
// Entries added during a tick first run in the next one.
class Scheduler {
 public:
  static constexpr unsigned kRepeatForever = ~0u;

  Scheduler();
  ~Scheduler();

  void scheduleUpdate(Node& node);
  void unscheduleUpdate(const Node& node);
  bool isUpdateScheduled(const Node& node) const;

  // Calls fn after `delay`, then every `interval` seconds, `repeat` more times (kRepeatForever:
  // until unscheduled). Interval 0 means every frame. fn receives the time since its previous
  // call. Scheduling a key the node already uses replaces that timer.
  void schedule(Node& node, std::string key, std::function<void(float)> fn, float interval,
                unsigned repeat = kRepeatForever, float delay = 0);
  void scheduleOnce(Node& node, std::string key, std::function<void()> fn, float delay);
  void unschedule(const Node& node, std::string_view key);
  bool isScheduled(const Node& node, std::string_view key) const;
  void unscheduleAllFor(const Node& node);

  // Global timers, for work that belongs to no node (for example a deferred release).
  void scheduleOnceGlobal(std::string key, std::function<void()> fn, float delay);
  void unscheduleGlobal(std::string_view key);

  // With `subtree`, only the entries of that node and its descendants run.
  void tick(double dt, const Node* subtree = nullptr);
  std::size_t entryCount() const { return entries_.size(); }

 private:
  struct Entry;
  Entry* find(const Node* node, std::string_view key, bool update) const;
  void add(std::unique_ptr<Entry> entry);
  void purge();

  std::vector<std::unique_ptr<Entry>> entries_;
  bool ticking_ = false;
  bool needsPurge_ = false;
};

}  // namespace engine
