#include "engine/content/Plist.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/base/Log.h"
#include "engine/content/ResourcePaths.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "plist";

// Joins texts by appending. (GCC 12 at -O3 reports false -Wrestrict overlaps inside
// operator+ on temporary strings.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Deeper nesting than any list of ours: a hostile file must not exhaust the stack.
constexpr int kMaxDepth = 256;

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

std::string_view trimBlanks(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Leading blanks and one sign, as atoi / atof accept them; from_chars takes no '+'.
std::string_view numberStart(std::string_view s, bool& negative) {
  s = trimBlanks(s);
  negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  return s;
}

}  // namespace

// ---- the value tree ---------------------------------------------------------------------

// Makes dictionaries from entries already sorted and unique.
class PlistBuilder {
 public:
  static PlistDict fromSorted(std::vector<PlistDict::value_type> entries) {
    PlistDict dict;
    dict.entries_ = std::move(entries);
    return dict;
  }
};

namespace {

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

}  // namespace

PlistDict::PlistDict(std::initializer_list<value_type> entries)
    : PlistDict(std::vector<value_type>(entries)) {}

PlistDict::PlistDict(std::vector<value_type> entries) {
  entries_ = sortedUnique(entries, [](std::uint32_t) {});
}

PlistDict::const_iterator PlistDict::find(std::string_view key) const {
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
  if (s.empty() || s.front() == '+' || s.front() == '-') return 0;
  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // atof gives HUGE_VAL or 0 here; from_chars leaves the value alone.
    const std::string_view number(s.data(), static_cast<std::size_t>(ptr - s.data()));
    const auto e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

float PlistValue::asFloat() const {
  const double d = asDouble();
  constexpr double limit = std::numeric_limits<float>::max();
  if (d > limit) return std::numeric_limits<float>::infinity();
  if (d < -limit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

int PlistValue::asInt() const {
  bool negative = false;
  const std::string_view s = numberStart(asString(), negative);
  if (s.empty() || s.front() == '+' || s.front() == '-') return 0;
  long long value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  }
  if (ec != std::errc()) return 0;
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

const PlistValue* PlistValue::find(std::string_view key) const {
  const auto* d = std::get_if<Dict>(&value_);
  if (d == nullptr) return nullptr;
  auto it = d->find(key);
  return it == d->end() ? nullptr : &it->second;
}

// ---- reading XML ------------------------------------------------------------------------

namespace {

// The line of `source` holding byte `offset`, for log lines.
int lineAt(std::string_view source, std::ptrdiff_t offset) {
  const auto end = source.begin() + std::clamp<std::ptrdiff_t>(
                                        offset, 0, static_cast<std::ptrdiff_t>(source.size()));
  return 1 + static_cast<int>(std::count(source.begin(), end, '\n'));
}

// Converts the pugixml tree, remembering the first fault so the log can say where it is.
class Converter {
 public:
  explicit Converter(std::string_view source) : source_(source) {}

  // Fills `out` from `node`; false (with `error()` set) when the document is not a plist.
  bool convert(const pugi::xml_node& node, int depth, PlistValue& out) {
    if (depth > kMaxDepth) {
      return fail(node, concat("nesting is deeper than ", std::to_string(kMaxDepth)));
    }
    const std::string_view name = node.name();
    if (name == "dict") return convertDict(node, depth, out);
    if (name == "array") {
      PlistValue::Array items;
      for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (!convert(child, depth + 1, items.emplace_back())) return false;
      }
      out = PlistValue(std::move(items));
    } else if (name == "string") {
      out = PlistValue(textOf(node));
    } else if (name == "integer" || name == "real" || name == "date") {
      out = PlistValue(std::string(trimBlanks(textOf(node))));
    } else if (name == "true" || name == "false") {
      out = PlistValue(std::string(name));
    } else if (name == "data") {
      std::string text = textOf(node);
      std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
      out = PlistValue(std::move(text));
    } else {
      return fail(node, concat("unknown element <", name, ">"));
    }
    return true;
  }

  bool fail(const pugi::xml_node& node, const std::string& message) {
    if (error_.empty()) error_ = concat(message, " at line ", std::to_string(lineOf(node)));
    return false;
  }

  const std::string& error() const { return error_; }

  // One line for all duplicate keys of the document: a generated list may repeat thousands.
  void logDuplicates(std::string_view name) const {
    if (duplicates_ == 0) return;
    std::string message = concat("'", name, "': duplicate key '", firstDuplicateKey_, "' at line ",
                                 std::to_string(lineAt(source_, firstDuplicateAt_)));
    if (duplicates_ == 1) {
      message += "; the later value is kept";
    } else {
      message += concat(" and ", std::to_string(duplicates_ - 1),
                        " more duplicate keys; each later value is kept");
    }
    log(LogLevel::Warning, kTag, message);
  }

 private:
  void noteDuplicate(const pugi::xml_node& keyNode, const std::string& key) {
    // The first in the document, though nested dictionaries are finished before their parent.
    const std::ptrdiff_t at = keyNode.offset_debug();
    if (duplicates_++ == 0 || at < firstDuplicateAt_) {
      firstDuplicateKey_ = key;
      firstDuplicateAt_ = at;
    }
  }

  bool convertDict(const pugi::xml_node& node, int depth, PlistValue& out) {
    // Entries in document order, then sorted once: no tree of nodes to allocate.
    std::size_t elements = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element) ++elements;
    }
    std::vector<PlistDict::value_type> entries;
    entries.reserve(elements / 2);
    std::vector<pugi::xml_node> keyNodes;
    keyNodes.reserve(elements / 2);
    pugi::xml_node keyNode;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (!keyNode) {
        if (std::string_view(child.name()) != "key") {
          return fail(child, concat("<", child.name(), "> in a <dict> where a <key> belongs"));
        }
        keyNode = child;
        continue;
      }
      auto& entry = entries.emplace_back(textOf(keyNode), PlistValue(std::string()));
      keyNodes.push_back(keyNode);
      if (!convert(child, depth + 1, entry.second)) return false;
      keyNode = pugi::xml_node();
    }
    if (keyNode) {
      return fail(keyNode, concat("<key>", textOf(keyNode), "</key> has no value"));
    }
    // Lists written by tools usually come sorted already.
    const bool sorted = std::adjacent_find(entries.begin(), entries.end(), [](auto& a, auto& b) {
                          return !(a.first < b.first);
                        }) == entries.end();
    if (!sorted) {
      entries = sortedUnique(
          entries, [&](std::uint32_t i) { noteDuplicate(keyNodes[i], entries[i].first); });
    }
    out = PlistValue(PlistBuilder::fromSorted(std::move(entries)));
    return true;
  }

  // All character data of an element: text and CDATA pieces, around any comments.
  // The parser keeps a leading text piece as the element's own value (parse_embed_pcdata).
  static std::string textOf(const pugi::xml_node& node) {
    std::string text = node.value();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        text += child.value();
      }
    }
    return text;
  }

  int lineOf(const pugi::xml_node& node) const { return lineAt(source_, node.offset_debug()); }

  std::string_view source_;
  std::string error_;
  std::size_t duplicates_ = 0;
  std::string firstDuplicateKey_;
  std::ptrdiff_t firstDuplicateAt_ = 0;
};

void logMalformed(std::string_view name, const std::string& why) {
  log(LogLevel::Error, kTag,
      concat("'", name, "' is not a valid property list: ", why, "; using an empty dictionary"));
}

}  // namespace

PlistValue parsePlist(std::string_view xml, std::string_view nameForLog) {
  if (xml.substr(0, 6) == "bplist") {
    logMalformed(nameForLog, "it is a binary property list; only XML ones are read");
    return {};
  }
  // Entities are never expanded beyond XML's five and character references, so a hostile
  // DOCTYPE cannot grow the text. A string of only blanks keeps its blanks. Text stored in
  // its element saves a node per scalar.
  constexpr unsigned options =
      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), options);
  if (!parsed) {
    logMalformed(nameForLog, concat(parsed.description(), " at line ",
                                    std::to_string(lineAt(xml, parsed.offset))));
    return {};
  }
  Converter converter(xml);
  pugi::xml_node root = doc.document_element();
  pugi::xml_node value = root;
  if (std::string_view(root.name()) == "plist") {
    value = pugi::xml_node();
    for (const pugi::xml_node& child : root.children()) {
      if (child.type() != pugi::node_element) continue;
      if (value) {
        converter.fail(child, "<plist> holds more than one value");
        logMalformed(nameForLog, converter.error());
        return {};
      }
      value = child;
    }
    if (!value) {
      logMalformed(nameForLog, "<plist> is empty");
      return {};
    }
  }
  PlistValue tree;
  if (!converter.convert(value, 0, tree)) {
    logMalformed(nameForLog, converter.error());
    return {};
  }
  converter.logDuplicates(nameForLog);
  return tree;
}

PlistValue loadPlistFile(const std::filesystem::path& path) {
  std::string error;
  auto text = readWholeFile(path, error);
  if (!text) {
    log(LogLevel::Error, kTag,
        concat("cannot read '", path.string(), "': ", error, "; using an empty dictionary"));
    return {};
  }
  return parsePlist(*text, path.string());
}

}  // namespace engine
