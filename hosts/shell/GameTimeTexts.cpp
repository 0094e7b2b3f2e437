/*
 * Each function gives TimeEncrypter a fresh local string to write into and returns its result as
 * an optional string, so calls share no buffer.
 */
#include "hosts/shell/GameTimeTexts.h"

#include "server/TimeEncrypter.h"

namespace shell {

std::optional<std::string> gameCurrentDate() {
  std::string out;
  return TimeEncrypter::GetCurrentDate(out);
}

std::optional<std::string> gameEncBaseDate() {
  std::string out;
  return TimeEncrypter::GetEncBaseDate(out);
}

std::optional<std::string> gameEncryptDate(const char* text) {
  std::string out;
  return TimeEncrypter::GetEncryptDate(text, out);
}

}  // namespace shell
