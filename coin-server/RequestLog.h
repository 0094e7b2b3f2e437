#pragma once

// The coin server's request log: one JSON line on stderr per answered request.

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

// Writes the entry's line whole, whichever thread answers.
void logLine(const LogEntry& e);

}  // namespace coin
