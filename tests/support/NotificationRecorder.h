#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/notifications/NotificationCenter.h"

namespace testing_support {

// Records every notification posted while it lives, in order.
class NotificationRecorder {
 public:
  struct Posted {
    std::string name;
    engine::NotificationObject object;
  };

  explicit NotificationRecorder(engine::NotificationCenter& center);

  const std::vector<Posted>& all() const { return posted_; }
  std::size_t count(std::string_view name) const;
  // The names in posting order, for comparing whole runs at a glance.
  std::vector<std::string> names() const;
  // The object of the last post of the name; none when it was never posted.
  const engine::NotificationObject* last(std::string_view name) const;
  void clear() { posted_.clear(); }

 private:
  std::vector<Posted> posted_;
  engine::NotificationCenter::Subscription watch_;
};

}  // namespace testing_support
