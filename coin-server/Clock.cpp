#include "coin-server/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace coin {

std::optional<ClockCheck> ClockCheck::make(std::string_view zone, std::int64_t windowSeconds) {
  ClockCheck c;
  c.window_ = windowSeconds;
  if (zone == "local") {
    c.mode_ = Mode::Local;
  } else if (zone == "any") {
    c.mode_ = Mode::Any;
  } else if (zone == "utc") {
    c.mode_ = Mode::Fixed;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int h = 0, m = 0;
    const std::string text(zone);
    if (std::sscanf(text.c_str() + 1, "%2d:%2d", &h, &m) != 2 || h > 14 || m > 59) {
      return std::nullopt;
    }
    c.mode_ = Mode::Fixed;
    c.offsetSeconds_ = (zone[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  } else {
    return std::nullopt;
  }
  return c;
}

bool ClockCheck::accepts(std::string_view tStr, std::int64_t now) const {
  if (tStr.size() > 40) return false;
  const std::string text(tStr);
  std::tm tm{};
  int rebuilt = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %d%n", &tm.tm_year, &tm.tm_mon,
                  &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rebuilt, &used) != 7) {
    return false;
  }
  // Only the exact form the client writes.
  char canonical[64];
  std::snprintf(canonical, sizeof canonical, "%4d-%02d-%02d %02d:%02d:%02d %d", tm.tm_year,
                tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, rebuilt);
  if (text != canonical) return false;
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 60 || std::abs(rebuilt) > 3600) {
    return false;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  auto within = [&](std::int64_t moment) {
    const std::int64_t d = moment - now;
    return d <= window_ && -d <= window_;
  };
  switch (mode_) {
    case Mode::Local: {
      tm.tm_isdst = -1;
      const std::time_t local = std::mktime(&tm);
      if (local == static_cast<std::time_t>(-1)) return false;
      return within(static_cast<std::int64_t>(local) - rebuilt);
    }
    case Mode::Fixed:
      return within(static_cast<std::int64_t>(timegm(&tm)) - offsetSeconds_);
    case Mode::Any: {
      const std::int64_t naive = static_cast<std::int64_t>(timegm(&tm));
      for (std::int64_t offset = -12 * 3600; offset <= 14 * 3600; offset += 900) {
        if (within(naive - offset)) return true;
      }
      return false;
    }
  }
  return false;
}

std::int64_t ClockCheck::replayKeepSeconds() const {
  return 2 * window_ + (mode_ == Mode::Any ? 26 * 3600 : 0) + 60;
}

}  // namespace coin
