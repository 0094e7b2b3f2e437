#pragma once

// What the parts of the desktop host (DesktopHost*.cpp, one file per concern) share: its log
// tag, its button captions and two small helpers. Private to the host.

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/Log.h"

namespace desktop::host_parts {

inline constexpr std::string_view kTag = "DesktopHost";
inline constexpr const char* kCancel = "キャンセル";
inline constexpr const char* kOk = "OK";

inline std::optional<std::string> optionalText(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

inline void logInfo(const std::string& line) {
  engine::log(engine::LogLevel::Info, kTag, line);
}

}  // namespace desktop::host_parts
