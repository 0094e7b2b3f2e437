/*
 * Delivers named posts synchronously to subscribed handlers. The centre owns a registry of shared
 * entries, and a subscription holds its entry plus a weak link to the registry, so either side can
 * go first. Unsubscribing takes the entry off its list and clears its active flag, which post
 * checks just before calling it. Watchers sit in a separate list and run ahead of the observers.
 */
#include "engine/notifications/NotificationCenter.h"

#include <algorithm>
#include <vector>

namespace engine {

struct NotificationCenter::Subscription::Entry {
  std::string name;
  Handler handler;
  Watcher watcher;
  bool active = true;
};

struct NotificationCenter::Subscription::Registry {
  std::vector<std::shared_ptr<Entry>> entries;
  std::vector<std::shared_ptr<Entry>> watchers;

  void remove(const std::shared_ptr<Entry>& e) {
    // The flag reaches deliveries already under way, whose snapshots still hold the entry after it
    // leaves the list.
    e->active = false;
    auto& list = e->watcher ? watchers : entries;
    list.erase(std::remove(list.begin(), list.end(), e), list.end());
  }
};

NotificationCenter::Subscription::Subscription(std::weak_ptr<Registry> registry,
                                               std::shared_ptr<Entry> entry)
    : registry_(std::move(registry)), entry_(std::move(entry)) {}

// Moving leaves the source without an entry, so the reset in its destructor does nothing.
NotificationCenter::Subscription::Subscription(Subscription&& o) noexcept
    : registry_(std::move(o.registry_)), entry_(std::move(o.entry_)) {}

NotificationCenter::Subscription& NotificationCenter::Subscription::operator=(
    Subscription&& o) noexcept {
  if (this != &o) {
    // Drops the old subscription first; otherwise its entry would stay in the registry with no
    // handle left to remove it.
    reset();
    registry_ = std::move(o.registry_);
    entry_ = std::move(o.entry_);
  }
  return *this;
}

NotificationCenter::Subscription::~Subscription() {
  reset();
}

void NotificationCenter::Subscription::reset() {
  if (!entry_) return;
  if (auto registry = registry_.lock()) registry->remove(entry_);
  entry_->active = false;
  entry_.reset();
  registry_.reset();
}

bool NotificationCenter::Subscription::active() const {
  return entry_ && entry_->active;
}

const std::string& NotificationCenter::Subscription::name() const {
  static const std::string empty;
  return entry_ ? entry_->name : empty;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Subscription::Registry>()) {}

NotificationCenter::~NotificationCenter() {
  // Subscriptions may still hold these entries, so clearing the flags makes active() report false
  // once the centre is gone.
  for (auto& e : registry_->entries) e->active = false;
  for (auto& e : registry_->watchers) e->active = false;
}

NotificationCenter::Subscription NotificationCenter::subscribe(std::string name, Handler handler) {
  auto entry = std::make_shared<Subscription::Entry>();
  entry->name = std::move(name);
  entry->handler = std::move(handler);
  registry_->entries.push_back(entry);
  return Subscription(registry_, std::move(entry));
}

NotificationCenter::Subscription NotificationCenter::watchAll(Watcher watcher) {
  auto entry = std::make_shared<Subscription::Entry>();
  entry->watcher = std::move(watcher);
  registry_->watchers.push_back(entry);
  return Subscription(registry_, std::move(entry));
}

void NotificationCenter::post(std::string_view name, const NotificationObject& object) {
  // Snapshots keep each entry (and so its handler) alive while it runs, even if the handler
  // unsubscribes itself or destroys its owner.
  const auto watchers = registry_->watchers;
  for (const auto& w : watchers) {
    if (w->active) w->watcher(name, object);
  }
  // Targets are gathered after the watchers have run, so an observer that a watcher subscribes to
  // this name still receives this post.
  std::vector<std::shared_ptr<Subscription::Entry>> targets;
  for (const auto& e : registry_->entries) {
    if (e->name == name) targets.push_back(e);
  }
  for (const auto& e : targets) {
    if (e->active) e->handler(object);
  }
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(registry_->entries.begin(),
                                                registry_->entries.end(),
                                                [&](const auto& e) { return e->name == name; }));
}

}  // namespace engine
