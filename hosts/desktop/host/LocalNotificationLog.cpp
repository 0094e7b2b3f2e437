/*
 * Keeps scheduled notifications in memory and mirrors the pending ones to a text file, one line
 * each. The constructor loads that file; schedule, cancel and takeDue change pending_ first and
 * then have save write the full list again. A failed save just warns: the change stays in memory
 * and the next save tries the whole list once more. With an empty path both load and save do
 * nothing, and the delivered list is not written to the file.
 */
#include "hosts/desktop/host/LocalNotificationLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"

namespace desktop {
namespace {

constexpr std::string_view kTag = "LocalNotifications";
constexpr std::uintmax_t kMaxFileBytes = 256 * 1024;

// One line per notification: the text keeps its line breaks as \n.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The backslash is doubled so that a text holding a backslash followed by the letter n reads
    // back as those two characters, not as a line break.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses escaped. It fails on a backslash at the very end or before an unknown letter, and `out`
// then holds a partial text the caller must discard.
bool unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// True when the whole text is a number: "12x" stops at the x and is refused, and so is an empty
// text.
template <class T>
bool number(std::string_view text, T& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

void warn(const std::string& line) {
  engine::log(engine::LogLevel::Warning, kTag, line);
}

}  // namespace

LocalNotificationLog::LocalNotificationLog(std::filesystem::path file) : file_(std::move(file)) {
  load();
}

void LocalNotificationLog::schedule(int id, std::string text, std::int64_t due) {
  std::erase_if(pending_, [id](const Entry& e) { return e.id == id; });
  // load refuses longer texts as damaged, so an uncut one would be lost at the next start.
  if (text.size() > kMaxTextBytes) text.resize(kMaxTextBytes);
  pending_.push_back({id, std::move(text), due});
  save();
}

bool LocalNotificationLog::cancel(int id) {
  const auto before = pending_.size();
  std::erase_if(pending_, [id](const Entry& e) { return e.id == id; });
  // Nothing was removed, so there is no change to write.
  if (pending_.size() == before) return false;
  save();
  return true;
}

std::vector<LocalNotificationLog::Entry> LocalNotificationLog::takeDue(std::int64_t now) {
  std::vector<Entry> due;
  for (const Entry& e : pending_) {
    if (e.due <= now) due.push_back(e);
  }
  if (due.empty()) return due;
  std::erase_if(pending_, [now](const Entry& e) { return e.due <= now; });
  save();
  // A stable sort leaves notifications due at the same second in the order they were pending.
  std::stable_sort(due.begin(), due.end(),
                   [](const Entry& a, const Entry& b) { return a.due < b.due; });
  delivered_.insert(delivered_.end(), due.begin(), due.end());
  return due;
}

void LocalNotificationLog::load() {
  if (file_.empty()) return;
  std::error_code error;
  const auto size = std::filesystem::file_size(file_, error);
  if (error) return;  // nothing scheduled yet
  if (size > kMaxFileBytes) {
    warn("The notification file is too large; it is not read");
    return;
  }
  std::ifstream in(file_, std::ios::binary);
  std::string line;
  while (std::getline(in, line) && pending_.size() < kMaxPending) {
    // "<id> <due> <text>"
    const std::size_t first = line.find(' ');
    // Further spaces belong to the text: "3 1700 Hello all" gives id 3, due 1700 and "Hello all".
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    Entry e;
    std::string_view view(line);
    // The check for the second space has to come first, since the slices after it are cut at both
    // positions.
    if (second == std::string::npos || !number(view.substr(0, first), e.id) ||
        !number(view.substr(first + 1, second - first - 1), e.due) ||
        !unescaped(view.substr(second + 1), e.text) || e.text.size() > kMaxTextBytes) {
      warn("A damaged line of the notification file was skipped");
      continue;
    }
    // When an id is repeated the later line wins, which keeps one pending entry per id.
    std::erase_if(pending_, [&e](const Entry& p) { return p.id == e.id; });
    pending_.push_back(std::move(e));
  }
}

void LocalNotificationLog::save() const {
  if (file_.empty()) return;
  std::ostringstream text;
  for (const Entry& e : pending_) text << e.id << ' ' << e.due << ' ' << escaped(e.text) << '\n';
  const std::string bytes = text.str();
  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  // O_TRUNC discards what an interrupted save may have left in the temporary file; 0600 keeps it
  // to the user.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    warn("The notification file could not be written");
    return;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `written`. An interrupted
    // call is retried; another error leaves `written` short, which the check below catches.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The data is forced to disk before the rename; otherwise a crash could leave the final name on
  // an incomplete file.
  const bool whole = written == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  std::error_code error;
  if (whole) std::filesystem::rename(temporary, file_, error);
  // Up to here the old file is untouched, so a failed save costs no more than the latest change.
  if (!whole || error) {
    std::filesystem::remove(temporary, error);
    warn("The notification file could not be written");
  }
}

}  // namespace desktop
