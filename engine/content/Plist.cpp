#include "engine/content/Plist.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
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

// One line for all duplicate keys of the document: a generated list may repeat thousands.
void logDuplicateKeys(std::string_view name, std::string_view source, std::size_t count,
                      const std::string& firstKey, std::ptrdiff_t firstAt) {
  if (count == 0) return;
  std::string message = concat("'", name, "': duplicate key '", firstKey, "' at line ",
                               std::to_string(lineAt(source, firstAt)));
  if (count == 1) {
    message += "; the later value is kept";
  } else {
    message += concat(" and ", std::to_string(count - 1),
                      " more duplicate keys; each later value is kept");
  }
  log(LogLevel::Warning, kTag, message);
}

// The element's kind, by its name: one look at its length, then one compare.
enum class Element { Dict, Array, String, Integer, Real, Date, True, False, Data, Key, Unknown };

PlistValue::Scalar scalarOf(Element e) {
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

Element elementNamed(std::string_view name) {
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

// The next element among `node` and its later siblings (text, comments and the like skipped).
pugi::xml_node elementFrom(pugi::xml_node node) {
  while (node && node.type() != pugi::node_element) node = node.next_sibling();
  return node;
}

// Converts the pugixml tree, remembering the first fault so the log can say where it is.
// The entries of the dictionaries being read wait on one stack, so a dictionary's array is
// allocated once, at its final size.
class Converter {
 public:
  explicit Converter(std::string_view source) : source_(source) {}

  // The value of `node`; on a fault (`failed()`, with `error()` set) an empty one.
  PlistValue convert(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) {
      fail(node, concat("nesting is deeper than ", std::to_string(kMaxDepth)));
      return {};
    }
    const Element element = elementNamed(node.name());
    switch (element) {
      case Element::Dict:
        return convertDict(node, depth);
      case Element::Array: {
        PlistValue::Array items;
        for (pugi::xml_node child = elementFrom(node.first_child()); child;
             child = elementFrom(child.next_sibling())) {
          items.push_back(convert(child, depth + 1));
          if (failed_) return {};
        }
        return PlistValue(std::move(items));
      }
      case Element::String:
        return PlistValue(textOf(node));
      case Element::Integer:
      case Element::Real:
      case Element::Date: {
        std::string text = textOf(node);
        const std::string_view trimmed = trimBlanks(text);
        if (trimmed.size() != text.size()) text = std::string(trimmed);
        return PlistValue(std::move(text), scalarOf(element));
      }
      case Element::True:
        return PlistValue(std::string("true"), PlistValue::Scalar::Boolean);
      case Element::False:
        return PlistValue(std::string("false"), PlistValue::Scalar::Boolean);
      case Element::Data: {
        std::string text = textOf(node);
        std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        return PlistValue(std::move(text), PlistValue::Scalar::Data);
      }
      case Element::Key:
      case Element::Unknown:
        break;
    }
    fail(node, concat("unknown element <", node.name(), ">"));
    return {};
  }

  void fail(const pugi::xml_node& node, const std::string& message) {
    if (!failed_) error_ = concat(message, " at line ", std::to_string(lineOf(node)));
    failed_ = true;
  }

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  void logDuplicates(std::string_view name) const {
    logDuplicateKeys(name, source_, duplicates_, firstDuplicateKey_, firstDuplicateAt_);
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

  PlistValue convertDict(const pugi::xml_node& node, int depth) {
    const std::size_t base = pending_.size();
    for (pugi::xml_node keyNode = elementFrom(node.first_child()); keyNode;) {
      if (elementNamed(keyNode.name()) != Element::Key) {
        fail(keyNode, concat("<", keyNode.name(), "> in a <dict> where a <key> belongs"));
        break;
      }
      const pugi::xml_node valueNode = elementFrom(keyNode.next_sibling());
      if (!valueNode) {
        fail(keyNode, concat("<key>", textOf(keyNode), "</key> has no value"));
        break;
      }
      std::string key = textOf(keyNode);
      PlistValue value = convert(valueNode, depth + 1);
      if (failed_) break;
      pending_.emplace_back(std::move(key), std::move(value));
      keyNode = elementFrom(valueNode.next_sibling());
    }
    if (failed_) {
      pending_.resize(base);
      return {};
    }
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(base);
    std::vector<PlistDict::value_type> entries(std::make_move_iterator(first),
                                               std::make_move_iterator(pending_.end()));
    pending_.resize(base);
    // Lists written by tools usually come sorted already.
    const bool sorted = std::adjacent_find(entries.begin(), entries.end(), [](auto& a, auto& b) {
                          return !(a.first < b.first);
                        }) == entries.end();
    if (!sorted) {
      // The key elements again, in document order, only to say where repeats are.
      std::vector<pugi::xml_node> keyNodes;
      keyNodes.reserve(entries.size());
      for (pugi::xml_node k = elementFrom(node.first_child()); k;
           k = elementFrom(elementFrom(k.next_sibling()).next_sibling())) {
        keyNodes.push_back(k);
      }
      entries = sortedUnique(
          entries, [&](std::uint32_t i) { noteDuplicate(keyNodes[i], entries[i].first); });
    }
    return PlistValue(PlistBuilder::fromSorted(std::move(entries)));
  }

  // All character data of an element: text and CDATA pieces, around any comments.
  // The parser keeps a leading text piece as the element's own value (parse_embed_pcdata).
  static std::string textOf(const pugi::xml_node& node) {
    std::string text = node.value();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      const pugi::xml_node_type type = child.type();
      if (type == pugi::node_pcdata || type == pugi::node_cdata) text += child.value();
    }
    return text;
  }

  int lineOf(const pugi::xml_node& node) const { return lineAt(source_, node.offset_debug()); }

  std::string_view source_;
  std::vector<PlistDict::value_type> pending_;
  std::string error_;
  bool failed_ = false;
  std::size_t duplicates_ = 0;
  std::string firstDuplicateKey_;
  std::ptrdiff_t firstDuplicateAt_ = 0;
};

// A reader for the plain lists our tools write, without building an XML tree first: the
// elements of the property-list vocabulary without attributes, text with XML's five named
// entities, an XML declaration and a DOCTYPE without internal subset. Anything else, well-formed
// or not (comments, CDATA, character references, carriage returns, other encodings, stray
// text), is left to the full XML parser, so this one only ever gives what that one would.
class PlainListReader {
 public:
  explicit PlainListReader(std::string_view xml) : s_(xml) {}

  // The list, or nothing when the text is not a plain list.
  std::optional<PlistValue> read() {
    if (s_.find('\0') != std::string_view::npos || s_.find('\r') != std::string_view::npos) {
      return std::nullopt;
    }
    if (s_.starts_with("\xEF\xBB\xBF")) p_ = 3;
    skipBlanks();
    if (take("<?xml")) {
      const std::size_t end = s_.find("?>", p_);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view declaration = s_.substr(p_, end - p_);
      if (declaration.empty() || !isBlank(declaration.front())) return std::nullopt;
      if (declaration.find_first_of("<>") != std::string_view::npos) return std::nullopt;
      if (declaration.find("encoding") != std::string_view::npos &&
          declaration.find("encoding=\"UTF-8\"") == std::string_view::npos) {
        return std::nullopt;
      }
      p_ = end + 2;
      skipBlanks();
    }
    if (take("<!DOCTYPE")) {
      while (p_ < s_.size() && s_[p_] != '>') {
        const char c = s_[p_++];
        if (c == '[' || c == '<') return std::nullopt;
        if (c == '"' || c == '\'') {
          const std::size_t close = s_.find(c, p_);
          if (close == std::string_view::npos) return std::nullopt;
          p_ = close + 1;
        }
      }
      if (!take(">")) return std::nullopt;
      skipBlanks();
    }
    if (!take("<plist") || !skipAttributes()) return std::nullopt;
    skipBlanks();
    PlistValue value = element(0);
    if (failed_) return std::nullopt;
    skipBlanks();
    if (!take("</plist>")) return std::nullopt;
    skipBlanks();
    if (p_ != s_.size()) return std::nullopt;
    return value;
  }

  void logDuplicates(std::string_view name) const {
    logDuplicateKeys(name, s_, duplicates_, firstDuplicateKey_, firstDuplicateAt_);
  }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  void skipBlanks() {
    const char* at = s_.data() + p_;
    const char* const end = s_.data() + s_.size();
    while (at != end && (*at == ' ' || *at == '\n' || *at == '\t')) ++at;
    p_ = static_cast<std::size_t>(at - s_.data());
  }
  bool take(std::string_view word) {
    if (s_.size() - p_ < word.size() ||
        std::memcmp(s_.data() + p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }
  bool takeChar(char c) {
    if (p_ >= s_.size() || s_[p_] != c) return false;
    ++p_;
    return true;
  }
  // "</name>".
  bool takeEndTag(std::string_view name) {
    const std::size_t n = name.size();
    if (s_.size() - p_ < n + 3 || s_[p_] != '<' || s_[p_ + 1] != '/' ||
        std::memcmp(s_.data() + p_ + 2, name.data(), n) != 0 || s_[p_ + 2 + n] != '>') {
      return false;
    }
    p_ += n + 3;
    return true;
  }

  // Plain attributes of the <plist> start tag, through its '>'.
  bool skipAttributes() {
    while (true) {
      const std::size_t before = p_;
      skipBlanks();
      if (take(">")) return true;
      if (p_ == before || p_ >= s_.size()) return false;  // a blank comes before each attribute
      const std::size_t nameStart = p_;
      while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_' ||
                                s_[p_] == ':' || s_[p_] == '-' || s_[p_] == '.')) {
        ++p_;
      }
      if (p_ == nameStart || !std::isalpha(static_cast<unsigned char>(s_[nameStart]))) {
        return false;
      }
      if (!take("=") || p_ >= s_.size()) return false;
      const char quote = s_[p_++];
      if (quote != '"' && quote != '\'') return false;
      const std::size_t close = s_.find(quote, p_);
      if (close == std::string_view::npos) return false;
      if (s_.substr(p_, close - p_).find_first_of("<&") != std::string_view::npos) return false;
      p_ = close + 1;
    }
  }

  // Text up to the next '<', its entities replaced.
  bool text(std::string& out) {
    // Most texts are a few bytes: one pass looking for both beats two searches.
    const char* const from = s_.data() + p_;
    const char* const last = s_.data() + s_.size();
    const char* at = from;
    bool entities = false;
    while (at != last && *at != '<') entities |= *at++ == '&';
    if (at == last) return false;
    std::string_view raw(from, static_cast<std::size_t>(at - from));
    p_ += raw.size();
    if (!entities) {
      out.assign(raw);
      return true;
    }
    std::size_t amp = raw.find('&');
    out.clear();
    out.reserve(raw.size());
    while (amp != std::string_view::npos) {
      out.append(raw.substr(0, amp));
      raw.remove_prefix(amp);
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool known = false;
      for (const auto& [entity, c] : kEntities) {
        if (raw.starts_with(entity)) {
          out += c;
          raw.remove_prefix(entity.size());
          known = true;
          break;
        }
      }
      if (!known) return false;
      amp = raw.find('&');
    }
    out.append(raw);
    return true;
  }

  // The text of an element whose start tag was read, through its end tag.
  bool scalar(std::string_view name, bool empty, std::string& out) {
    return empty || (text(out) && takeEndTag(name));
  }

  // The element at the reading point; when it is not plain, `failed_` and an empty value.
  PlistValue element(int depth) {
    if (depth > kMaxDepth || !takeChar('<')) return fail();
    const char* const nameAt = s_.data() + p_;
    const char* const end = s_.data() + s_.size();
    const char* at = nameAt;
    while (at != end && *at >= 'a' && *at <= 'z') ++at;
    const std::string_view name(nameAt, static_cast<std::size_t>(at - nameAt));
    p_ += name.size();
    const bool empty = take("/>");
    if (!empty && !takeChar('>')) return fail();
    std::string content;
    const Element kind = elementNamed(name);
    switch (kind) {
      case Element::Dict:
        return dict(depth, empty);
      case Element::Array: {
        PlistValue::Array items;
        if (!empty) {
          while (true) {
            skipBlanks();
            if (takeEndTag("array")) break;
            items.push_back(element(depth + 1));
            if (failed_) return {};
          }
        }
        return PlistValue(std::move(items));
      }
      case Element::String:
        if (!scalar(name, empty, content)) return fail();
        return PlistValue(std::move(content));
      case Element::Integer:
      case Element::Real:
      case Element::Date: {
        if (!scalar(name, empty, content)) return fail();
        const auto blank = [](char c) { return isBlank(c) || c == '\f' || c == '\v'; };
        if (!content.empty() && (blank(content.front()) || blank(content.back()))) {
          content = std::string(trimBlanks(content));
        }
        return PlistValue(std::move(content), scalarOf(kind));
      }
      case Element::True:
      case Element::False:
        if (!empty && !takeEndTag(name)) return fail();
        return PlistValue(std::string(name), PlistValue::Scalar::Boolean);
      case Element::Data:
        if (!scalar(name, empty, content)) return fail();
        std::erase_if(content, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
        return PlistValue(std::move(content), PlistValue::Scalar::Data);
      case Element::Key:
      case Element::Unknown:
        break;
    }
    return fail();
  }

  PlistValue fail() {
    failed_ = true;
    return {};
  }

  PlistValue dict(int depth, bool empty) {
    if (empty) return PlistValue(PlistDict());
    const std::size_t base = pending_.size();
    const std::size_t firstKeyAt = p_;
    while (true) {
      skipBlanks();
      if (takeEndTag("dict")) break;
      std::string key;
      if (!take("<key>") || !text(key) || !takeEndTag("key")) return fail();
      skipBlanks();
      PlistValue value = element(depth + 1);
      if (failed_) return {};
      pending_.emplace_back(std::move(key), std::move(value));
    }
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(base);
    std::vector<PlistDict::value_type> entries(std::make_move_iterator(first),
                                               std::make_move_iterator(pending_.end()));
    pending_.resize(base);
    const bool sorted = std::adjacent_find(entries.begin(), entries.end(), [](auto& a, auto& b) {
                          return !(a.first < b.first);
                        }) == entries.end();
    if (!sorted) {
      // Where each key element of this dictionary starts, in document order, to say where
      // repeats are: every "<key>" at this level, found by walking the nesting once more.
      std::vector<std::ptrdiff_t> keyAt = keyOffsets(firstKeyAt, entries.size());
      entries = sortedUnique(entries, [&](std::uint32_t i) {
        const std::ptrdiff_t at = keyAt[i];
        if (duplicates_++ == 0 || at < firstDuplicateAt_) {
          firstDuplicateKey_ = entries[i].first;
          firstDuplicateAt_ = at;
        }
      });
    }
    return PlistValue(PlistBuilder::fromSorted(std::move(entries)));
  }

  // The offsets of the names of the first `count` key elements of the dictionary whose content
  // starts at `from` (as the XML parser counts them: just past the '<').
  std::vector<std::ptrdiff_t> keyOffsets(std::size_t from, std::size_t count) const {
    std::vector<std::ptrdiff_t> out;
    out.reserve(count);
    int level = 0;
    for (std::size_t i = s_.find('<', from); i != std::string_view::npos && out.size() < count;
         i = s_.find('<', i + 1)) {
      const std::string_view rest = s_.substr(i);
      if (rest.starts_with("</")) {
        if (!rest.starts_with("</key>") && !rest.starts_with("</string>") &&
            !rest.starts_with("</integer>") && !rest.starts_with("</real>") &&
            !rest.starts_with("</date>") && !rest.starts_with("</data>") &&
            !rest.starts_with("</true>") && !rest.starts_with("</false>")) {
          --level;
        }
      } else if (rest.starts_with("<dict>") || rest.starts_with("<array>")) {
        ++level;
      } else if (level == 0 && rest.starts_with("<key>")) {
        out.push_back(static_cast<std::ptrdiff_t>(i + 1));
      }
    }
    return out;
  }

  std::string_view s_;
  std::size_t p_ = 0;
  std::vector<PlistDict::value_type> pending_;
  bool failed_ = false;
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
  PlainListReader plain(xml);
  if (std::optional<PlistValue> list = plain.read()) {
    plain.logDuplicates(nameForLog);
    return std::move(*list);
  }
  return parsePlistAsXml(xml, nameForLog);
}

PlistValue parsePlistAsXml(std::string_view xml, std::string_view nameForLog) {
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
  PlistValue tree = converter.convert(value, 0);
  if (converter.failed()) {
    logMalformed(nameForLog, converter.error());
    return {};
  }
  converter.logDuplicates(nameForLog);
  return tree;
}

PlistValue loadPlistFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxListBytes) {
    log(LogLevel::Error, kTag,
        concat("'", path.string(), "' is ", std::to_string(size), " bytes, more than a list of ",
               std::to_string(kMaxListBytes), " may be; using an empty dictionary"));
    return {};
  }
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
