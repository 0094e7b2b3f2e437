#pragma once

// The coin server's request log: one JSON line on stderr per answered request.

#include <cstdint>
#include <string_view>

namespace coin {

struct LogEntry {
  std::string_view method;
  std::string_view path;
  int status = 0;
  std::string_view outcome;
  std::string_view deviceHash;
  double ms = 0;
};

// Queues the entry's line, whole, whichever thread answers; a thread of the log's own writes
// the lines out, so that a slow reader of stderr (the journal, a full pipe) never holds up a
// request. Past a few megabytes waiting, lines are dropped and counted.
void logLine(const LogEntry& e);
// Returns once every line queued so far is written.
void flushLog();
// Lines dropped since the start.
std::uint64_t droppedLogLines();

}  // namespace coin
