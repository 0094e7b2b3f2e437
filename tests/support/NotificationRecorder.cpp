/*
 * Subscribes to a notification center and keeps a copy of each post, which the queries then search
 * by name or list in order.
 */
#include "tests/support/NotificationRecorder.h"

#include <algorithm>

namespace testing_support {

NotificationRecorder::NotificationRecorder(engine::NotificationCenter& center)
    : watch_(center.watchAll([this](std::string_view name, const engine::NotificationObject& o) {
        // The name arrives as a view, so it is copied into a string that can outlive the post.
        posted_.push_back({std::string(name), o});
      })) {}

std::size_t NotificationRecorder::count(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(posted_.begin(), posted_.end(),
                                                [&](const Posted& p) { return p.name == name; }));
}

std::vector<std::string> NotificationRecorder::names() const {
  std::vector<std::string> out;
  out.reserve(posted_.size());
  for (const auto& p : posted_) out.push_back(p.name);
  return out;
}

// Searches from the newest entry back. The pointer leads into the recorded list, so use it before
// the next post or clear().
const engine::NotificationObject* NotificationRecorder::last(std::string_view name) const {
  for (auto it = posted_.rbegin(); it != posted_.rend(); ++it) {
    if (it->name == name) return &it->object;
  }
  return nullptr;
}

}  // namespace testing_support
