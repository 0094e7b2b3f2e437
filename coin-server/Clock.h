#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace coin {

// How a device's "t-str" ("YYYY-MM-DD HH:MM:SS N", its local time) is checked against the
// server's clock.
class ClockCheck {
 public:
  // `zone`: "device", "local", "utc", "+HH:MM"/"-HH:MM" or "any"; nullopt when it is none of
  // these. "device": each device's own offset from UTC, to the quarter hour, is learnt from its
  // first accepted request and held to afterwards (see CoinService), so that every zone plays
  // and yet each device has one window only.
  static std::optional<ClockCheck> make(std::string_view zone, std::int64_t windowSeconds);

  // True when `tStr` is well formed and names a moment within the window of `now`.
  bool accepts(std::string_view tStr, std::int64_t now) const;

  // The device's offset from UTC (seconds, a multiple of 15 minutes, -12:00 to +14:00) for
  // which `tStr` lies within the window of `now`; nullopt when there is none. With a zone set
  // other than "device": 0 when accepts() holds.
  std::optional<std::int64_t> offsetOf(std::string_view tStr, std::int64_t now) const;
  bool learnsZones() const { return mode_ == Mode::Device; }
  std::int64_t windowSeconds() const { return window_; }

  // How long a replay key must be kept: longer than any "t-str" it covers stays acceptable.
  std::int64_t replayKeepSeconds() const;

 private:
  enum class Mode { Local, Fixed, Any, Device };
  // The civil time of a well-formed "t-str" read as UTC, and its trailing number.
  static std::optional<std::int64_t> naiveTime(std::string_view tStr, std::int64_t& rebuilt);
  Mode mode_ = Mode::Local;
  std::int64_t offsetSeconds_ = 0;
  std::int64_t window_ = 300;
};

// "YYYY-MM-DDTHH:MM:SSZ" of a moment, without the C library's time-zone lock.
std::string utcTimestamp(std::int64_t seconds);

}  // namespace coin
