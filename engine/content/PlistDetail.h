#pragma once

// What the list files' parts share: the log tag, the element names and kinds both readers know,
// their log lines, and making dictionaries. Only the Plist*.cpp files include it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/content/Plist.h"

namespace engine {

// Makes dictionaries from entries already sorted and unique.
class PlistBuilder {
 public:
  static PlistDict fromSorted(std::vector<PlistDict::value_type> entries) {
    PlistDict dict;
    dict.entries_ = std::move(entries);
    return dict;
  }
};

namespace plist_detail {

inline constexpr std::string_view kTag = "plist";

// Joins texts by appending. (GCC 12 at -O3 reports false -Wrestrict overlaps inside
// operator+ on temporary strings.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Deeper nesting than any list of ours: a hostile file must not exhaust the stack.
inline constexpr int kMaxDepth = 256;

// The entries a dictionary gathered on `pending` from `base` on, taken off it.
inline std::vector<PlistDict::value_type> takeEntries(std::vector<PlistDict::value_type>& pending,
                                                      std::size_t base) {
  const auto first = pending.begin() + static_cast<std::ptrdiff_t>(base);
  std::vector<PlistDict::value_type> entries(std::make_move_iterator(first),
                                             std::make_move_iterator(pending.end()));
  pending.resize(base);
  return entries;
}

// Whether the keys already come in order, each once: lists written by tools usually do.
inline bool inKeyOrder(const std::vector<PlistDict::value_type>& entries) {
  return std::adjacent_find(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
           return !(a.first < b.first);
         }) == entries.end();
}

// Sorts `entries` by key, keeping the later of equal keys; `onDuplicate(index)` hears of each
// entry (by its index in the given order) whose key an earlier entry had.
template <typename OnDuplicate>
std::vector<PlistDict::value_type> sortedUnique(std::vector<PlistDict::value_type>& entries,
                                                OnDuplicate&& onDuplicate) {
  std::vector<std::uint32_t> order(entries.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].first < entries[b].first;
  });
  std::vector<PlistDict::value_type> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && entries[order[j]].first == entries[order[i]].first) {
      onDuplicate(order[j]);
      ++j;
    }
    out.push_back(std::move(entries[order[j - 1]]));
    i = j;
  }
  return out;
}

inline std::string_view trimBlanks(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The line of `source` holding byte `offset`, for log lines.
inline int lineAt(std::string_view source, std::ptrdiff_t offset) {
  const auto end = source.begin() + std::clamp<std::ptrdiff_t>(
                                        offset, 0, static_cast<std::ptrdiff_t>(source.size()));
  return 1 + static_cast<int>(std::count(source.begin(), end, '\n'));
}

// The duplicate keys of one document, for the one line that tells of them all: a generated
// list may repeat thousands.
class DuplicateKeys {
 public:
  // `at` is the key's offset in the source; the first in the document is named, whatever order
  // the reader meets them in (a nested dictionary is finished before its parent).
  void note(std::string_view key, std::ptrdiff_t at) {
    if (count_++ == 0 || at < firstAt_) {
      firstKey_ = key;
      firstAt_ = at;
    }
  }

  void log(std::string_view name, std::string_view source) const {
    if (count_ == 0) return;
    std::string message = concat("'", name, "': duplicate key '", firstKey_, "' at line ",
                                 std::to_string(lineAt(source, firstAt_)));
    if (count_ == 1) {
      message += "; the later value is kept";
    } else {
      message += concat(" and ", std::to_string(count_ - 1),
                        " more duplicate keys; each later value is kept");
    }
    engine::log(LogLevel::Warning, kTag, message);
  }

 private:
  std::size_t count_ = 0;
  std::string firstKey_;
  std::ptrdiff_t firstAt_ = 0;
};

// The element's kind, by its name: one look at its length, then one compare.
enum class Element { Dict, Array, String, Integer, Real, Date, True, False, Data, Key, Unknown };

inline PlistValue::Scalar scalarOf(Element e) {
  switch (e) {
    case Element::Integer:
      return PlistValue::Scalar::Integer;
    case Element::Real:
      return PlistValue::Scalar::Real;
    case Element::Date:
      return PlistValue::Scalar::Date;
    case Element::True:
    case Element::False:
      return PlistValue::Scalar::Boolean;
    case Element::Data:
      return PlistValue::Scalar::Data;
    default:
      return PlistValue::Scalar::String;
  }
}

inline Element elementNamed(std::string_view name) {
  switch (name.size()) {
    case 3:
      return name == "key" ? Element::Key : Element::Unknown;
    case 4:
      return name == "dict"   ? Element::Dict
             : name == "true" ? Element::True
             : name == "data" ? Element::Data
             : name == "date" ? Element::Date
             : name == "real" ? Element::Real
                              : Element::Unknown;
    case 5:
      return name == "array" ? Element::Array : name == "false" ? Element::False : Element::Unknown;
    case 6:
      return name == "string" ? Element::String : Element::Unknown;
    case 7:
      return name == "integer" ? Element::Integer : Element::Unknown;
    default:
      return Element::Unknown;
  }
}

inline void logMalformed(std::string_view name, const std::string& why) {
  log(LogLevel::Error, kTag,
      concat("'", name, "' is not a valid property list: ", why, "; using an empty dictionary"));
}

// A binary property list is refused, with its log line; true when `source` is one.
inline bool refusedAsBinary(std::string_view source, std::string_view name) {
  if (!source.starts_with("bplist")) return false;
  logMalformed(name, "it is a binary property list; only XML ones are read");
  return true;
}

}  // namespace plist_detail
}  // namespace engine
