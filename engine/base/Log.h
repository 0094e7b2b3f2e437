#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// The one letter a log line starts with: D, I, W or E.
const char* levelName(LogLevel level);

// One line of the log. The default sink writes to stderr; tests install their own to read it.
void log(LogLevel level, std::string_view tag, std::string_view message);

using LogSink = std::function<void(LogLevel, std::string_view tag, std::string_view message)>;
// Installs a sink and returns the previous one; an empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// Logs once per distinct key for the life of the process: "a feature a backend lacks".
void logOnce(std::string_view key, LogLevel level, std::string_view tag, std::string_view message);

}  // namespace engine
