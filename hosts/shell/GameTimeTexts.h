#pragma once

#include <optional>
#include <string>

namespace shell {

// The time texts of the server's headers as the game makes them itself, for a host that has
// none of its own (the desktop, the browser): the local date, the same with its local-time
// correction, and the substitution the server checks it against.
std::optional<std::string> gameCurrentDate();
std::optional<std::string> gameEncBaseDate();
std::optional<std::string> gameEncryptDate(const char* text);

// The three as a host's own set of time texts (an aggregate of three callables, in this order).
template <typename TimeTexts>
TimeTexts gameTimeTexts() {
  return TimeTexts{&gameCurrentDate, &gameEncBaseDate, &gameEncryptDate};
}

}  // namespace shell
