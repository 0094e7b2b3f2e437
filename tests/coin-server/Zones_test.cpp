#include <gtest/gtest.h>

#include <ctime>

#include "protocol/Protocol.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

// The device's clock in a zone of `offset` seconds from UTC, `skew` seconds off.
std::string tStrIn(long offset, long skew = 0) {
  const std::time_t at = std::time(nullptr) + offset + skew;
  std::tm tm{};
  gmtime_r(&at, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d 0", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Devices all over the world against one server: each is accepted in its own zone and then
// held to it.
TEST(CoinServerZones, EveryZonePlaysAndEachDeviceKeepsItsOwn) {
  CoinServerProcess server({"memory", {}, {}});
  ASSERT_TRUE(server.start()) << server.log();
  const std::string query(protocol::kQueryPointPath);
  constexpr long kHour = 3600;
  struct Step {
    const char* device;
    long offset, skew;
    int status;
  };
  const Step steps[] = {
      {"honolulu", -10 * kHour, 0, 200},
      {"london", 0, 0, 200},
      {"tokyo", 9 * kHour, 0, 200},
      {"kiritimati", 14 * kHour, 0, 200},
      {"tokyo", 9 * kHour, 290, 200},  // inside its window
      {"tokyo", 9 * kHour, 310, 403},  // outside it
      {"tokyo", 9 * kHour, -310, 403},
      {"tokyo", 9 * kHour + 15 * 60, 0, 403},  // another zone, a moment later
      {"honolulu", 14 * kHour, 0, 403},        // a day ahead
      {"kiritimati", -10 * kHour, 0, 403},     // a day back
      {"honolulu", -10 * kHour, 1, 200},       // still itself
      {"nowhere", 15 * kHour, 0, 403},
  };
  for (const Step& s : steps) {
    Device d;
    d.did = s.device;
    const std::string t = tStrIn(s.offset, s.skew);
    const std::map<std::string, std::string> form = {
        {"amount", "0"}, {"event", ""}, {"r-valid", protocol::requestSignature(d.did, "0")}};
    EXPECT_EQ(post(server.port(), query, d.headers(t), protocol::formBody(form)).status, s.status)
        << s.device << " at " << t;
  }
}

}  // namespace
}  // namespace coin::testing
