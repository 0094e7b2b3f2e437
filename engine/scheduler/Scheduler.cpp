/*
 * Runs per-frame node updates and keyed timers, kept together in one list of entries. Scheduling
 * appends an entry; unscheduling only marks it cancelled, which hides it from lookups at once, and
 * purge erases it at the end of a tick. A tick walks the entries in scheduling order, cancels
 * those whose node has died and passes over those whose node is not running. Because erasing
 * waits, callbacks can change the schedule while the list is being walked.
 */
#include "engine/scheduler/Scheduler.h"

#include <algorithm>

#include "engine/nodes/Node.h"

namespace engine {
namespace {
// Frame times are sums of 1/60; this keeps a timer due at 0.25 s from slipping a frame.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

struct Scheduler::Entry {
  std::weak_ptr<Node> owner;
  const Node* ownerKey = nullptr;  // identity only; never dereferenced
  bool global = false;
  bool isUpdate = false;
  std::string key;
  std::function<void(float)> fn;
  double interval = 0;
  double delay = 0;
  unsigned remaining = 0;  // calls still to make after the first
  double elapsed = 0;
  bool firstCallDone = false;
  bool cancelled = false;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Entry* Scheduler::find(const Node* node, std::string_view key, bool update) const {
  for (const auto& e : entries_) {
    // Cancelled entries are passed over, so a key can be scheduled again before its old entry is
    // erased.
    if (!e->cancelled && e->ownerKey == node && e->isUpdate == update && e->key == key &&
        e->global == (node == nullptr)) {
      return e.get();
    }
  }
  return nullptr;
}

void Scheduler::add(std::unique_ptr<Entry> entry) {
  entries_.push_back(std::move(entry));
}

void Scheduler::scheduleUpdate(Node& node) {
  if (find(&node, {}, true)) return;
  auto e = std::make_unique<Entry>();
  // The node must already be owned by a shared_ptr; otherwise this link is empty and the next tick
  // drops the entry.
  e->owner = node.weak_from_this();
  e->ownerKey = &node;
  e->isUpdate = true;
  add(std::move(e));
}

void Scheduler::unscheduleUpdate(const Node& node) {
  if (Entry* e = find(&node, {}, true)) {
    e->cancelled = true;
    needsPurge_ = true;
  }
}

bool Scheduler::isUpdateScheduled(const Node& node) const {
  return find(&node, {}, true);
}

void Scheduler::schedule(Node& node, std::string key, std::function<void(float)> fn, float interval,
                         unsigned repeat, float delay) {
  // Replaces a timer with the same key; the new one starts from zero and goes to the end of the
  // order.
  unschedule(node, key);
  auto e = std::make_unique<Entry>();
  e->owner = node.weak_from_this();
  e->ownerKey = &node;
  e->key = std::move(key);
  e->fn = std::move(fn);
  e->interval = std::max(0.0f, interval);
  // A delay of 0 or less means the first call waits one full interval.
  e->delay = delay > 0 ? delay : e->interval;
  e->remaining = repeat;
  add(std::move(e));
}

void Scheduler::scheduleOnce(Node& node, std::string key, std::function<void()> fn, float delay) {
  schedule(
      node, std::move(key), [fn = std::move(fn)](float) { fn(); }, 0, 0, std::max(0.0f, delay));
}

void Scheduler::unschedule(const Node& node, std::string_view key) {
  if (Entry* e = find(&node, key, false)) {
    e->cancelled = true;
    needsPurge_ = true;
  }
}

bool Scheduler::isScheduled(const Node& node, std::string_view key) const {
  return find(&node, key, false);
}

void Scheduler::unscheduleAllFor(const Node& node) {
  for (auto& e : entries_) {
    // Matches by address, so it works even when the owner's weak link has already expired.
    if (e->ownerKey == &node && !e->global) {
      e->cancelled = true;
      needsPurge_ = true;
    }
  }
}

void Scheduler::scheduleOnceGlobal(std::string key, std::function<void()> fn, float delay) {
  unscheduleGlobal(key);
  auto e = std::make_unique<Entry>();
  e->global = true;
  e->key = std::move(key);
  e->fn = [fn = std::move(fn)](float) { fn(); };
  e->delay = std::max(0.0f, delay);
  e->remaining = 0;
  add(std::move(e));
}

void Scheduler::unscheduleGlobal(std::string_view key) {
  if (Entry* e = find(nullptr, key, false)) {
    e->cancelled = true;
    needsPurge_ = true;
  }
}

void Scheduler::tick(double dt, const Node* subtree) {
  ticking_ = true;
  // Entries added by callbacks lie past this count and wait for the next tick. Entries are held by
  // pointer, so they stay put when the vector grows.
  const std::size_t count = entries_.size();
  // Two passes: every per-frame update first, then every timer.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < count; ++i) {
      Entry* e = entries_[i].get();
      if (e->cancelled || e->isUpdate != (pass == 0)) continue;
      std::shared_ptr<Node> owner;
      if (subtree && e->global) continue;
      if (!e->global) {
        owner = e->owner.lock();
        if (!owner) {
          e->cancelled = true;
          needsPurge_ = true;
          continue;
        }
        // A skipped timer gains no elapsed time, so it later resumes where it left off.
        if (!owner->isRunning() || (subtree && !owner->isDescendantOf(*subtree))) continue;
      }
      if (e->isUpdate) {
        owner->update(static_cast<float>(dt));
        continue;
      }
      e->elapsed += dt;
      // A long frame may make a repeating timer due more than once; it catches up, in order.
      while (!e->cancelled) {
        const double due = e->firstCallDone ? e->interval : e->delay;
        // With delay and interval 0.25 and a 0.6 s tick, calls are made at 0.6 and 0.35 elapsed,
        // and 0.1 carries over.
        if (e->elapsed + kTimeEpsilon < due) break;
        const double sinceLast = due > 0 ? due : e->elapsed;
        e->elapsed = due > 0 ? std::max(0.0, e->elapsed - due) : 0;
        bool finished;
        if (!e->firstCallDone) {
          e->firstCallDone = true;
          finished = e->remaining == 0;
        } else if (e->remaining == kRepeatForever) {
          finished = false;
        } else {
          // A repeat of 2 gives three calls: the first leaves the count alone, then it falls to 1
          // and to 0.
          finished = --e->remaining == 0;
        }
        if (finished) {
          e->cancelled = true;
          needsPurge_ = true;
        }
        // Copy: the callback may reschedule its own key, replacing this entry's function.
        auto fn = e->fn;
        fn(static_cast<float>(sinceLast));
        // Elapsed is now 0, which still counts as due, so a repeating timer would loop here
        // without end.
        if (due <= 0) break;  // every-frame timers fire once per tick
      }
    }
  }
  ticking_ = false;
  if (needsPurge_) purge();
}

void Scheduler::purge() {
  // Erasing during a tick would shift the entries under the loop's index.
  if (ticking_) return;
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->cancelled; }),
      entries_.end());
  needsPurge_ = false;
}

}  // namespace engine
