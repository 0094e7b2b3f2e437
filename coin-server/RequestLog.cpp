#include "coin-server/RequestLog.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "coin-server/Clock.h"

namespace coin {

namespace {

// What may wait to be written before lines are dropped: about 20,000 lines.
constexpr std::size_t kMostWaiting = 4 * 1024 * 1024;
// The writer wakes this often and writes what came meanwhile, so that a busy server's lines
// cost one write and one wake for many, not one each; a large backlog wakes it early.
constexpr auto kWriteEvery = std::chrono::milliseconds(20);
constexpr std::size_t kWakeEarlyAt = 256 * 1024;

class Sink {
 public:
  Sink() : thread_([this] { loop(); }) {}
  ~Sink() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void add(const std::string& line) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.size() + line.size() > kMostWaiting) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      wake = waiting_.empty() ||
             (waiting_.size() < kWakeEarlyAt && waiting_.size() + line.size() >= kWakeEarlyAt);
      waiting_ += line;
    }
    if (wake) wake_.notify_one();
  }

  void flush() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return waiting_.empty() && !writing_; });
  }

  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void loop() {
    std::string out;
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // stopping, and everything is written
      // A moment for the lines that follow the first.
      wake_.wait_for(lock, kWriteEvery, [&] { return stop_ || waiting_.size() >= kWakeEarlyAt; });
      out.swap(waiting_);
      writing_ = true;
      lock.unlock();
      for (std::size_t at = 0; at < out.size();) {
        const ssize_t n = ::write(STDERR_FILENO, out.data() + at, out.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // stderr is gone: nothing to be done about it
        at += static_cast<std::size_t>(n);
      }
      out.clear();
      lock.lock();
      writing_ = false;
      written_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::string waiting_;
  bool writing_ = false;
  bool stop_ = false;
  std::atomic<std::uint64_t> dropped_{0};
  std::thread thread_;  // last: started once everything it uses is
};

Sink& sink() {
  static Sink s;
  return s;
}

void appendJsonText(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

}  // namespace

void logLine(const LogEntry& e) {
  std::string line = "{\"time\":";
  appendJsonText(line, utcTimestamp(static_cast<std::int64_t>(std::time(nullptr))));
  line += ",\"method\":";
  appendJsonText(line, e.method);
  line += ",\"path\":";
  appendJsonText(line, e.path);
  line += ",\"status\":" + std::to_string(e.status) + ",\"outcome\":";
  appendJsonText(line, e.outcome.empty() ? "-" : e.outcome);
  if (!e.deviceHash.empty()) {
    line += ",\"device\":";
    appendJsonText(line, e.deviceHash);
  }
  char ms[32];
  std::snprintf(ms, sizeof ms, ",\"ms\":%.2f}\n", e.ms);
  line += ms;
  sink().add(line);
}

void flushLog() {
  sink().flush();
}

std::uint64_t droppedLogLines() {
  return sink().dropped();
}

}  // namespace coin
