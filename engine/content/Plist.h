#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class PlistValue;

// A dictionary of a loaded property list: its entries sorted by key in one array, so a list
// loads with one allocation per dictionary rather than one per entry, and lookups are a binary
// search. Iterates in key order, like a std::map. Read-only once made.
class PlistDict {
 public:
  using value_type = std::pair<std::string, PlistValue>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  PlistDict() = default;
  // Entries in any order; of equal keys the later one is kept.
  PlistDict(std::initializer_list<value_type> entries);
  explicit PlistDict(std::vector<value_type> entries);

  const_iterator begin() const;
  const_iterator end() const;
  std::size_t size() const;
  bool empty() const;
  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // Throws std::out_of_range when the key is absent.
  const PlistValue& at(std::string_view key) const;

  friend bool operator==(const PlistDict& a, const PlistDict& b);

 private:
  friend class PlistBuilder;
  std::vector<value_type> entries_;
};

// One node of a loaded property list. Every scalar (string, integer, real, true, false, date,
// data) is kept as its text: integers and reals as written, booleans as "true" / "false",
// dates as written, data as its base64 text without line breaks. Readers turn numbers back
// with `asInt` / `asFloat`; `scalar()` says which element the text came from, so a reader can
// tell a number written where a name belongs.
class PlistValue {
 public:
  enum class Type { String, Array, Dict };
  enum class Scalar : std::uint8_t { String, Integer, Real, Boolean, Date, Data };
  using Array = std::vector<PlistValue>;
  using Dict = PlistDict;

  // An empty dictionary: what a file that cannot be read gives.
  PlistValue() : value_(Dict{}) {}
  PlistValue(std::string text) : value_(std::move(text)) {}
  PlistValue(std::string text, Scalar element) : value_(std::move(text)), scalar_(element) {}
  PlistValue(Array items) : value_(std::move(items)) {}
  PlistValue(Dict entries) : value_(std::move(entries)) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isDict() const { return type() == Type::Dict; }
  // The element a scalar was written as; String for arrays and dictionaries.
  Scalar scalar() const { return scalar_; }

  // Reading a value as the wrong kind is a data error: it is logged and gives an empty value.
  const std::string& asString() const;
  const Array& asArray() const;
  const Dict& asDict() const;

  // The text read as a number the way C's atoi / atof do: leading blanks skipped, the longest
  // number at the start taken, 0 when there is none.
  int asInt() const;
  float asFloat() const;
  double asDouble() const;

  // Dictionary lookup: null when the key is absent or this is not a dictionary.
  const PlistValue* find(std::string_view key) const;

  bool operator==(const PlistValue&) const = default;

 private:
  std::variant<std::string, Array, Dict> value_;
  Scalar scalar_ = Scalar::String;
};

inline PlistDict::const_iterator PlistDict::begin() const {
  return entries_.begin();
}
inline PlistDict::const_iterator PlistDict::end() const {
  return entries_.end();
}
inline std::size_t PlistDict::size() const {
  return entries_.size();
}
inline bool PlistDict::empty() const {
  return entries_.empty();
}
inline bool PlistDict::contains(std::string_view key) const {
  return find(key) != end();
}
inline bool operator==(const PlistDict& a, const PlistDict& b) {
  return a.entries_ == b.entries_;
}

// A list larger than this is not one of ours: it is refused before it is read.
inline constexpr std::uintmax_t kMaxListBytes = 16 * 1024 * 1024;

// Loads an XML property list. A missing, malformed or oversized file is logged, naming the file,
// and gives an empty dictionary.
PlistValue loadPlistFile(const std::filesystem::path& path);
// Parses XML property-list text; `nameForLog` names it in log lines. Plain lists, as tools
// write them, are read in one pass over the text; any other goes through the XML parser.
PlistValue parsePlist(std::string_view xml, std::string_view nameForLog);
// The same, always through the XML parser: what the one-pass reader is checked against.
PlistValue parsePlistAsXml(std::string_view xml, std::string_view nameForLog);

}  // namespace engine
