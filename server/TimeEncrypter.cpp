/*
 * Formats local dates for the request headers, leaving the time zone rules to the C library. The
 * two date getters read the clock through now and hand the moment to their "At" counterparts,
 * while GetEncryptDate works on a text from the caller.
 */
#include "server/TimeEncrypter.h"

#include <cstdio>
#include <ctime>

#include "engine/base/Engine.h"
#include "protocol/Protocol.h"

namespace {

std::int64_t now() {
  return engine::Engine::currentOrNull() ? engine::wallClockSeconds()
                                         : static_cast<std::int64_t>(std::time(nullptr));
}

std::tm localTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// A tm counts years from 1900 and months from 0; the precision in %2.2d pads with zeros, so May
// prints as 05.
std::string dateText(const std::tm& t) {
  char text[80];
  std::snprintf(text, sizeof text, "%4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace

std::string TimeEncrypter::currentDateAt(std::int64_t seconds) {
  return dateText(localTime(seconds));
}

std::string TimeEncrypter::encBaseDateAt(std::int64_t seconds) {
  const std::tm local = localTime(seconds);
  std::tm rebuilt = local;
  // Asked afresh whether summer time applies: in the hour a clock repeats, the answer may be the
  // other one, and the difference says so.
  rebuilt.tm_isdst = -1;
  // Where clocks shift by one hour, a moment read back as the other pass gives 3600 or -3600;
  // otherwise the two cancel to 0.
  const std::int64_t back = static_cast<std::int64_t>(std::mktime(&rebuilt));
  return dateText(local) + " " + std::to_string(back - seconds);
}

std::string TimeEncrypter::GetCurrentDate(std::string& out) {
  out = currentDateAt(now());
  return out;
}

std::string TimeEncrypter::GetEncBaseDate(std::string& out) {
  out = encBaseDateAt(now());
  return out;
}

std::string TimeEncrypter::GetEncryptDate(const char* text, std::string& out) {
  if (!text || !*text) return {};
  out = protocol::encryptDate(text);
  return out;
}
