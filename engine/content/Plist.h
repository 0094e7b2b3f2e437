#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// One node of a loaded property list. Every scalar (string, integer, real, true, false, date,
// data) is kept as its text: integers and reals as written, booleans as "true" / "false",
// dates as written, data as its base64 text without line breaks. Readers turn numbers back
// with `asInt` / `asFloat`.
class PlistValue {
 public:
  enum class Type { String, Array, Dict };
  using Array = std::vector<PlistValue>;
  using Dict = std::map<std::string, PlistValue, std::less<>>;

  // An empty dictionary: what a file that cannot be read gives.
  PlistValue() : value_(Dict{}) {}
  PlistValue(std::string text) : value_(std::move(text)) {}
  PlistValue(Array items) : value_(std::move(items)) {}
  PlistValue(Dict entries) : value_(std::move(entries)) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isDict() const { return type() == Type::Dict; }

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
};

// Loads an XML property list. A missing or malformed file is logged, naming the file, and gives
// an empty dictionary.
PlistValue loadPlistFile(const std::filesystem::path& path);
// Parses XML property-list text; `nameForLog` names it in log lines.
PlistValue parsePlist(std::string_view xml, std::string_view nameForLog);

}  // namespace engine
