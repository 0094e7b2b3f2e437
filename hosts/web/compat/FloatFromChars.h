// Included before every C++ file of the browser build (cmake/EmscriptenToolchain.cmake): the
// libc++ of Debian's emscripten (LLVM 14) has std::from_chars for integers only, and the engine
// reads its numbers with the floating-point ones. These give their contract (no leading blank
// or '+', no "0x" prefix, the locale ignored; out of range leaves the value alone), on strtod
// in the C locale, the only one a page has.
#pragma once

#include <charconv>
#include <version>

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace std {
namespace lumetide_compat {

template <typename T>
from_chars_result parseFloating(const char* first, const char* last, T& value) {
  if (first >= last || *first == '+' || *first == ' ' || *first == '\t' || *first == '\n' ||
      *first == '\r' || *first == '\f' || *first == '\v') {
    return {first, errc::invalid_argument};
  }
  const char* digits = *first == '-' ? first + 1 : first;
  // "0x..." reads as the number 0 followed by other text, as from_chars reads it.
  if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    value = static_cast<T>(*first == '-' ? -0.0 : 0.0);
    return {digits + 1, errc()};
  }
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const long double parsed = strtold(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  const long double largest = static_cast<long double>(numeric_limits<T>::max());
  const bool finite = parsed - parsed == 0;  // neither infinite nor NaN
  if (errno == ERANGE || (finite && (parsed > largest || parsed < -largest))) {
    return {stop, errc::result_out_of_range};
  }
  value = static_cast<T>(parsed);
  return {stop, errc()};
}

}  // namespace lumetide_compat

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return lumetide_compat::parseFloating(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return lumetide_compat::parseFloating(first, last, value);
}

}  // namespace std

#endif
