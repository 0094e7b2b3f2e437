#include "coin-server/RequestLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "coin-server/Clock.h"

namespace coin {

namespace {

std::mutex logMutex;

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
  std::lock_guard lock(logMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace coin
