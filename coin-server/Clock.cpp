#include "coin-server/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace coin {

namespace {

// The C library's time functions all take one process-wide lock, and mktime() also looks at
// /etc/localtime again each time: under load the requests queued on it. Civil dates are
// plain arithmetic here, and the server's own offset is looked up once a minute per thread.

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// A civil date and time read as UTC; an out-of-range day runs on into the next month, as with
// timegm().
std::int64_t naiveSeconds(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  const sys_days date = sys_days(std::chrono::year(year) / std::chrono::month(unsigned(month)) /
                                 std::chrono::day(1)) +
                        days(day - 1);
  return std::int64_t{date.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
}

std::int64_t offsetAt(std::int64_t moment) {
  const std::time_t t = static_cast<std::time_t>(moment);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

// The server's UTC offsets a window either side of `now`: a device's local time within the
// window is in one of them, even across a change of summer time.
// Bumped by each ClockCheck::make(), after which the zone is read afresh.
std::atomic<std::uint64_t> zoneGeneration{1};

struct LocalOffsets {
  std::uint64_t generation = 0;
  std::int64_t minute = INT64_MIN;
  std::int64_t window = 0;
  std::int64_t before = 0, at = 0, after = 0;
};

const LocalOffsets& localOffsets(std::int64_t now, std::int64_t window) {
  thread_local LocalOffsets cache;
  const std::int64_t minute = floorDiv(now, 60);
  const std::uint64_t generation = zoneGeneration.load(std::memory_order_relaxed);
  if (cache.minute != minute || cache.window != window || cache.generation != generation) {
    // Offsets change on whole minutes; one minute's slack either side covers the rounding.
    cache.before = offsetAt(minute * 60 - window - 60);
    cache.at = offsetAt(now);
    cache.after = offsetAt(minute * 60 + window + 120);
    cache.minute = minute;
    cache.window = window;
    cache.generation = generation;
  }
  return cache;
}

}  // namespace

std::optional<ClockCheck> ClockCheck::make(std::string_view zone, std::int64_t windowSeconds) {
  tzset();
  zoneGeneration.fetch_add(1);
  ClockCheck c;
  c.window_ = windowSeconds;
  if (zone == "device") {
    c.mode_ = Mode::Device;
  } else if (zone == "local") {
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

std::optional<std::int64_t> ClockCheck::naiveTime(std::string_view tStr, std::int64_t& rebuiltOut) {
  if (tStr.size() > 40) return std::nullopt;
  const std::string text(tStr);
  std::tm tm{};
  int rebuilt = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %d%n", &tm.tm_year, &tm.tm_mon,
                  &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rebuilt, &used) != 7) {
    return std::nullopt;
  }
  // Only the exact form the client writes.
  char canonical[64];
  std::snprintf(canonical, sizeof canonical, "%4d-%02d-%02d %02d:%02d:%02d %d", tm.tm_year,
                tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, rebuilt);
  if (text != canonical) return std::nullopt;
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 60 || std::abs(rebuilt) > 3600) {
    return std::nullopt;
  }
  rebuiltOut = rebuilt;
  return naiveSeconds(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool ClockCheck::accepts(std::string_view tStr, std::int64_t now) const {
  return offsetOf(tStr, now).has_value();
}

std::optional<std::int64_t> ClockCheck::offsetOf(std::string_view tStr, std::int64_t now) const {
  std::int64_t rebuilt = 0;
  const auto naive = naiveTime(tStr, rebuilt);
  if (!naive) return std::nullopt;
  auto within = [&](std::int64_t moment) {
    const std::int64_t d = moment - now;
    return d <= window_ && -d <= window_;
  };
  constexpr std::int64_t kQuarter = 900;
  switch (mode_) {
    case Mode::Local: {
      const LocalOffsets& o = localOffsets(now, window_);
      if (within(*naive - o.at - rebuilt) || within(*naive - o.before - rebuilt) ||
          within(*naive - o.after - rebuilt)) {
        return 0;
      }
      return std::nullopt;
    }
    case Mode::Fixed:
      if (within(*naive - offsetSeconds_)) return 0;
      return std::nullopt;
    case Mode::Any: {
      for (std::int64_t offset = -12 * 3600; offset <= 14 * 3600; offset += kQuarter) {
        if (within(*naive - offset)) return 0;
      }
      return std::nullopt;
    }
    case Mode::Device: {
      // The quarter hour nearest to what the device's clock says.
      const std::int64_t local = *naive - rebuilt;
      const std::int64_t offset = floorDiv(local - now + kQuarter / 2, kQuarter) * kQuarter;
      if (offset < -12 * 3600 || offset > 14 * 3600 || !within(local - offset)) {
        return std::nullopt;
      }
      return offset;
    }
  }
  return std::nullopt;
}

std::string utcTimestamp(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const hh_mm_ss<std::chrono::seconds> time(t - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()));
  return text;
}

std::int64_t ClockCheck::replayKeepSeconds() const {
  // A device that has moved to another zone may send a "t-str" of any offset again, so the keys
  // cover every offset's window.
  return 2 * window_ + (mode_ == Mode::Any || mode_ == Mode::Device ? 26 * 3600 : 0) + 60;
}

}  // namespace coin
