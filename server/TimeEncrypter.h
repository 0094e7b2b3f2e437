#pragma once

#include <cstdint>
#include <string>

// The three time texts of the server's headers, made inside the library: the local date, the
// same with the local-time correction, and the substitution the server checks it against.
// Each writes its result into `out` and returns it. The dates follow the engine's clock while
// an engine exists (the system clock otherwise); the substitution needs no clock.
class TimeEncrypter {
 public:
  // "2024-05-01 09:03:07"
  static std::string GetCurrentDate(std::string& out);
  // "2024-05-01 09:03:07 0": the number is the calendar time rebuilt from the local
  // broken-down time minus the current one (0 except where the local time is ambiguous).
  static std::string GetEncBaseDate(std::string& out);
  // Two digits per character of `text` found in the alphabet; other characters are skipped.
  // A null or empty text leaves `out` as it was and returns the empty text.
  static std::string GetEncryptDate(const char* text, std::string& out);

  // The same texts for a given moment (whole seconds since 1970).
  static std::string currentDateAt(std::int64_t seconds);
  static std::string encBaseDateAt(std::int64_t seconds);
};
