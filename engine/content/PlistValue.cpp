// The value tree of a loaded list: dictionaries sorted by key, and values read as the kind a
// reader asks for.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/content/Plist.h"
#include "engine/content/PlistDetail.h"

namespace engine {

using plist_detail::concat;
using plist_detail::kTag;
using plist_detail::sortedUnique;
using plist_detail::trimBlanks;

namespace {

// `asString` returns a reference, so its fallback needs an object that outlives the call.
const std::string& emptyString() {
  static const std::string s;
  return s;
}

const char* typeName(PlistValue::Type t) {
  switch (t) {
    case PlistValue::Type::String:
      return "a scalar";
    case PlistValue::Type::Array:
      return "an array";
    case PlistValue::Type::Dict:
      return "a dict";
  }
  return "?";
}

void logWrongType(PlistValue::Type actual, const char* wanted) {
  log(LogLevel::Warning, kTag,
      concat("a value that is ", typeName(actual), " was read as ", wanted));
}

// Leading blanks and one sign, as atoi / atof accept them; from_chars takes no '+'.
std::string_view numberStart(std::string_view s, bool& negative) {
  // This trims trailing blanks too, which changes no number because parsing stops at the first
  // character that doesn't fit.
  s = trimBlanks(s);
  negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  return s;
}

}  // namespace

PlistDict::PlistDict(std::initializer_list<value_type> entries)
    : PlistDict(std::vector<value_type>(entries)) {}

PlistDict::PlistDict(std::vector<value_type> entries) {
  // The callback does nothing, so repeated keys are dropped without a log line here, unlike in a
  // parsed file.
  entries_ = sortedUnique(entries, [](std::uint32_t) {});
}

PlistDict::const_iterator PlistDict::find(std::string_view key) const {
  // The search relies on `entries_` being sorted by key. It stops at the first key not less than
  // `key`, which may be a different one, hence the equality check after it.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const value_type& e, std::string_view k) { return e.first < k; });
  return it != entries_.end() && it->first == key ? it : entries_.end();
}

const PlistValue& PlistDict::at(std::string_view key) const {
  auto it = find(key);
  if (it == end()) throw std::out_of_range(concat("no key '", key, "' in the dictionary"));
  return it->second;
}

const std::string& PlistValue::asString() const {
  if (const auto* s = std::get_if<std::string>(&value_)) return *s;
  logWrongType(type(), "a scalar");
  return emptyString();
}

const PlistValue::Array& PlistValue::asArray() const {
  if (const auto* a = std::get_if<Array>(&value_)) return *a;
  logWrongType(type(), "an array");
  static const Array empty;
  return empty;
}

const PlistValue::Dict& PlistValue::asDict() const {
  if (const auto* d = std::get_if<Dict>(&value_)) return *d;
  logWrongType(type(), "a dict");
  static const Dict empty;
  return empty;
}

double PlistValue::asDouble() const {
  bool negative = false;
  const std::string_view s = numberStart(asString(), negative);
  // One sign is already gone. from_chars would accept a second '-', reading "+-5" as -5 where atof
  // gives 0.
  if (s.empty() || s.front() == '+' || s.front() == '-') return 0;
  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // atof gives HUGE_VAL or 0 here; from_chars leaves the value alone.
    const std::string_view number(s.data(), static_cast<std::size_t>(ptr - s.data()));
    // `number` is just the matched text, so anything after it can't affect the choice. "1e-400"
    // has '-' after its 'e' and gives 0; "1e400" gives infinity.
    const auto e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return 0;
  }
  // The sign goes on last so that it also reaches the out-of-range results: "-1e400" becomes minus
  // infinity.
  return negative ? -value : value;
}

float PlistValue::asFloat() const {
  const double d = asDouble();
  constexpr double limit = std::numeric_limits<float>::max();
  // Converting a double beyond float's range is undefined behaviour, so such values become
  // infinities before the cast: "1e39" gives infinity.
  if (d > limit) return std::numeric_limits<float>::infinity();
  if (d < -limit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

int PlistValue::asInt() const {
  bool negative = false;
  const std::string_view s = numberStart(asString(), negative);
  if (s.empty() || s.front() == '+' || s.front() == '-') return 0;
  // Parsing in a wider type lets the clamp below handle values just past int: "3000000000" gives
  // 2147483647. Text too long even for long long takes the out-of-range branch, with the same
  // limits. "12.7" stops at the point and gives 12.
  long long value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  }
  if (ec != std::errc()) return 0;
  // The parsed value is never negative, as its sign was stripped, so negating it can't overflow.
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Unlike `asDict`, a value of another kind gives null without a log line. The pointer refers into
// this value's own dictionary, so it must not be used after this value is destroyed or assigned
// to.
const PlistValue* PlistValue::find(std::string_view key) const {
  const auto* d = std::get_if<Dict>(&value_);
  if (d == nullptr) return nullptr;
  auto it = d->find(key);
  return it == d->end() ? nullptr : &it->second;
}

}  // namespace engine
