#include "hosts/desktop/host/LocalNotificationLog.h"

#include <algorithm>

namespace desktop {

void LocalNotificationLog::schedule(int id, std::string text, std::int64_t due) {
  cancel(id);
  pending_.push_back({id, std::move(text), due});
}

bool LocalNotificationLog::cancel(int id) {
  const auto before = pending_.size();
  std::erase_if(pending_, [id](const Entry& e) { return e.id == id; });
  return pending_.size() != before;
}

std::vector<LocalNotificationLog::Entry> LocalNotificationLog::takeDue(std::int64_t now) {
  std::vector<Entry> due;
  for (const Entry& e : pending_) {
    if (e.due <= now) due.push_back(e);
  }
  std::erase_if(pending_, [now](const Entry& e) { return e.due <= now; });
  std::stable_sort(due.begin(), due.end(),
                   [](const Entry& a, const Entry& b) { return a.due < b.due; });
  delivered_.insert(delivered_.end(), due.begin(), due.end());
  return due;
}

}  // namespace desktop
