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
  // `zone`: "local", "utc", "+HH:MM"/"-HH:MM" or "any"; nullopt when it is none of these.
  static std::optional<ClockCheck> make(std::string_view zone, std::int64_t windowSeconds);

  // True when `tStr` is well formed and names a moment within the window of `now`.
  bool accepts(std::string_view tStr, std::int64_t now) const;

  // How long a replay key must be kept: longer than any "t-str" it covers stays acceptable.
  std::int64_t replayKeepSeconds() const;

 private:
  enum class Mode { Local, Fixed, Any };
  Mode mode_ = Mode::Local;
  std::int64_t offsetSeconds_ = 0;
  std::int64_t window_ = 300;
};

// "YYYY-MM-DDTHH:MM:SSZ" of a moment, without the C library's time-zone lock.
std::string utcTimestamp(std::int64_t seconds);

}  // namespace coin
