#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// The desktop's local notifications: at most one pending per id, each due at a wall-clock
// second; what fell due is kept as the log of what was shown.
class LocalNotificationLog {
 public:
  struct Entry {
    int id = 0;
    std::string text;
    std::int64_t due = 0;
  };

  // Replaces a pending notification of the same id.
  void schedule(int id, std::string text, std::int64_t due);
  // False when nothing of that id was pending.
  bool cancel(int id);
  // The notifications due at `now`, in order of their time, moved to the delivered log.
  std::vector<Entry> takeDue(std::int64_t now);

  const std::vector<Entry>& pending() const { return pending_; }
  const std::vector<Entry>& delivered() const { return delivered_; }

 private:
  std::vector<Entry> pending_;
  std::vector<Entry> delivered_;
};

}  // namespace desktop
