#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

// The desktop's local notifications: at most one pending per id, each due at a wall-clock
// second; what fell due is kept as the log of what was shown. With a file, what is pending
// survives the game: the file is read when the log is made and rewritten (whole, then renamed
// over the old one) on every change, so a notification due while the game was closed is
// delivered once, at the next start.
class LocalNotificationLog {
 public:
  struct Entry {
    int id = 0;
    std::string text;
    std::int64_t due = 0;
  };
  // More than the game ever keeps (two ids); a damaged file is read no further.
  static constexpr std::size_t kMaxPending = 32;
  static constexpr std::size_t kMaxTextBytes = 4096;

  LocalNotificationLog() = default;
  explicit LocalNotificationLog(std::filesystem::path file);

  // Replaces a pending notification of the same id.
  void schedule(int id, std::string text, std::int64_t due);
  // False when nothing of that id was pending.
  bool cancel(int id);
  // The notifications due at `now`, in order of their time, moved to the delivered log. The
  // file forgets them before they are handed out, so none is shown twice.
  std::vector<Entry> takeDue(std::int64_t now);

  const std::vector<Entry>& pending() const { return pending_; }
  const std::vector<Entry>& delivered() const { return delivered_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  void save() const;

  std::filesystem::path file_;
  std::vector<Entry> pending_;
  std::vector<Entry> delivered_;
};

}  // namespace desktop
