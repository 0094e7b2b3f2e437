/*
 * Checks how the coin server's clock code judges the time text a device sends. Tables of cases
 * feed ClockCheck fixed values for the current time, so the results don't depend on when the tests
 * run. The first test covers acceptance under the different zone settings, the second the offset
 * worked out from a device's text, and the last the formatting of UTC timestamps. The TZ variable
 * belongs to the whole process, so cases that depend on it set it through a scope object that puts
 * it back.
 */
#include "coin-server/Clock.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace coin {
namespace {

// Sets the process's zone for one test; "local" checks read it.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ value now; localtime_r, for one, need not reread it.
    tzset();
  }
  // An unset TZ and an empty one mean different things, so a variable that was absent is removed
  // again, not set to "".
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

constexpr std::int64_t kMay1Noon = 1714564800;      // 2024-05-01 12:00:00 UTC
constexpr std::int64_t kBerlinSpring = 1711846920;  // 2024-03-31 01:02:00 UTC, 2 min after
constexpr std::int64_t kMar1Noon = 1709294400;      // 2024-03-01 12:00:00 UTC

TEST(ClockCheck, TimesWithinTheWindowOfTheDevicesZone) {
  struct Case {
    const char* tz;    // the server's zone
    const char* zone;  // the setting
    std::int64_t now;
    const char* tStr;
    bool accepted;
  };
  // The window is 300 seconds with both ends included: 12:05:00 against noon is 300 off and
  // passes, 12:05:01 is 301 off and fails.
  const Case cases[] = {
      {"UTC", "local", kMay1Noon, "2024-05-01 12:00:00 0", true},
      {"UTC", "local", kMay1Noon, "2024-05-01 12:05:00 0", true},
      {"UTC", "local", kMay1Noon, "2024-05-01 12:05:01 0", false},
      {"UTC", "local", kMay1Noon, "2024-05-01 11:55:00 0", true},
      {"UTC", "local", kMay1Noon, "2024-05-01 11:54:59 0", false},
      {"Europe/Berlin", "local", kMay1Noon, "2024-05-01 14:00:00 0", true},
      {"Europe/Berlin", "local", kMay1Noon, "2024-05-01 12:00:00 0", false},
      // Summer time began two minutes ago: a clock that has moved on and one that has not.
      {"Europe/Berlin", "local", kBerlinSpring, "2024-03-31 03:02:00 0", true},
      {"Europe/Berlin", "local", kBerlinSpring, "2024-03-31 02:02:00 0", true},
      {"Europe/Berlin", "local", kBerlinSpring, "2024-03-31 04:02:00 0", false},
      {"UTC", "+09:00", kMay1Noon, "2024-05-01 21:00:00 0", true},
      {"UTC", "+09:00", kMay1Noon, "2024-05-01 12:00:00 0", false},
      {"UTC", "utc", kMay1Noon, "2024-05-01 12:00:00 0", true},
      {"UTC", "any", kMay1Noon, "2024-05-02 02:00:00 0", true},  // +14:00
      {"UTC", "any", kMay1Noon, "2024-05-02 03:00:00 0", false},
      {"UTC", "any", kMay1Noon, "2024-05-01 00:00:00 0", true},  // -12:00
      // A day past the month's end runs on into the next, as the C library counts.
      {"UTC", "local", kMar1Noon, "2024-02-30 12:00:00 0", true},
      {"UTC", "local", kMay1Noon, "2024-5-1 12:00:00 0", false},
      {"UTC", "local", kMay1Noon, "2024-05-01 12:00:00", false},
      {"UTC", "local", kMay1Noon, "2024-05-01 12:00:00 0 ", false},
      {"UTC", "local", kMay1Noon, "2024-13-01 12:00:00 0", false},
      {"UTC", "local", kMay1Noon, "", false},
  };
  for (const Case& c : cases) {
    const std::string file = std::string("/usr/share/zoneinfo/") + c.tz;
    // With an unknown zone name the C library would quietly use UTC and the Berlin rows would
    // mislead, so the row is reported as failed and the others still run.
    if (access(file.c_str(), R_OK) != 0) {
      ADD_FAILURE() << "no zone file " << file << " (package tzdata)";
      continue;
    }
    // Must come before the clock is made and live until the check is done; it ends with each round
    // of the loop.
    ZoneScope scope(c.tz);
    const auto clock = ClockCheck::make(c.zone, 300);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->accepts(c.tStr, c.now), c.accepted)
        << c.tz << " " << c.zone << " \"" << c.tStr << "\"";
  }
}

TEST(ClockCheck, EachDevicesOffsetToTheQuarterHour) {
  const auto clock = ClockCheck::make("device", 300);
  ASSERT_TRUE(clock);
  struct Case {
    const char* tStr;
    std::optional<std::int64_t> offset;
  };
  // Offsets are the text's time minus noon UTC, matched to a quarter hour within 300 seconds.
  // 21:11 is 9 h 11 min ahead, 240 seconds short of 9:15, so it gives 9:15; 21:06 is 360 seconds
  // past 9:00 and 540 short of 9:15, so it gives none.
  const Case cases[] = {
      {"2024-05-01 02:00:00 0", -10 * 3600},
      {"2024-05-01 12:04:59 0", 0},
      {"2024-05-01 21:00:00 0", 9 * 3600},
      {"2024-05-01 17:45:00 0", 5 * 3600 + 45 * 60},  // Nepal
      {"2024-05-02 02:00:00 0", 14 * 3600},
      {"2024-05-02 03:00:00 0", std::nullopt},  // past +14:00
      {"2024-04-30 23:45:00 0", std::nullopt},  // before -12:00
      {"2024-05-01 21:06:00 0", std::nullopt},  // between two quarters, near neither
      {"2024-05-01 21:11:00 0", 9 * 3600 + 900},
      {"2024-05-01 22:00:00 3600", 9 * 3600},  // the trailing seconds are taken off
      {"2024-05-01 21:00:00", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clock->offsetOf(c.tStr, kMay1Noon), c.offset) << c.tStr;
  }
  EXPECT_TRUE(clock->learnsZones());
  EXPECT_FALSE(ClockCheck::make("utc", 300)->learnsZones());
}

TEST(ClockCheck, UtcTimestampsOfTheLogLine) {
  EXPECT_EQ(utcTimestamp(0), "1970-01-01T00:00:00Z");
  // 3661 seconds are 1 h 1 min 1 s, so each field moves by one and shows its leading zero.
  EXPECT_EQ(utcTimestamp(kMay1Noon + 3661), "2024-05-01T13:01:01Z");
  EXPECT_EQ(utcTimestamp(951782400), "2000-02-29T00:00:00Z");
}

}  // namespace
}  // namespace coin
