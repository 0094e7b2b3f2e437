/*
 * Sends each log line to the installed sink, or to stderr when there is none, with one mutex
 * guarding the sink and the keys already logged.
 */
#include "engine/base/Log.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace engine {
namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

LogSink& sink() {
  static LogSink s;
  return s;
}

}  // namespace

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "D";
    case LogLevel::Info:
      return "I";
    case LogLevel::Warning:
      return "W";
    case LogLevel::Error:
      return "E";
  }
  return "?";
}

void log(LogLevel level, std::string_view tag, std::string_view message) {
  LogSink current;
  {
    std::lock_guard lock(logMutex());
    // Copied so that the sink runs outside the lock and may itself log or swap sinks without
    // deadlocking.
    current = sink();
  }
  if (current) {
    current(level, tag, message);
    return;
  }
  // A string_view need not end in a null, so its length is passed as the precision.
  std::fprintf(stderr, "%s/%.*s: %.*s\n", levelName(level), static_cast<int>(tag.size()),
               tag.data(), static_cast<int>(message.size()), message.data());
}

LogSink setLogSink(LogSink s) {
  std::lock_guard lock(logMutex());
  LogSink previous = std::move(sink());
  sink() = std::move(s);
  return previous;
}

void logOnce(std::string_view key, LogLevel level, std::string_view tag, std::string_view message) {
  static std::set<std::string, std::less<>> seen;
  {
    std::lock_guard lock(logMutex());
    // Looked up before inserting: emplace would build a node (and its string) on every call,
    // and callers log once from per-frame paths.
    if (seen.find(key) != seen.end()) return;
    seen.emplace(key);
  }
  // Called after the lock is dropped, because log() takes the same non-recursive mutex.
  log(level, tag, message);
}

}  // namespace engine
