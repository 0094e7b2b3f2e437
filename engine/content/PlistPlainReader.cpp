// The one-pass reader of the plain lists our tools write, and the parse that tries it first.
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

#include "engine/content/Plist.h"
#include "engine/content/PlistDetail.h"

namespace engine {

using plist_detail::concat;
using plist_detail::DuplicateKeys;
using plist_detail::Element;
using plist_detail::elementNamed;
using plist_detail::inKeyOrder;
using plist_detail::kMaxDepth;
using plist_detail::refusedAsBinary;
using plist_detail::scalarOf;
using plist_detail::sortedUnique;
using plist_detail::takeEntries;
using plist_detail::trimBlanks;

namespace {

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

  void logDuplicates(std::string_view name) const { duplicates_.log(name, s_); }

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
    std::vector<PlistDict::value_type> entries = takeEntries(pending_, base);
    if (!inKeyOrder(entries)) {
      // Where each key element of this dictionary starts, in document order, to say where
      // repeats are: every "<key>" at this level, found by walking the nesting once more.
      std::vector<std::ptrdiff_t> keyAt = keyOffsets(firstKeyAt, entries.size());
      entries = sortedUnique(
          entries, [&](std::uint32_t i) { duplicates_.note(entries[i].first, keyAt[i]); });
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
  DuplicateKeys duplicates_;
};

}  // namespace

PlistValue parsePlist(std::string_view xml, std::string_view nameForLog) {
  if (refusedAsBinary(xml, nameForLog)) return {};
  PlainListReader plain(xml);
  if (std::optional<PlistValue> list = plain.read()) {
    plain.logDuplicates(nameForLog);
    return std::move(*list);
  }
  return parsePlistAsXml(xml, nameForLog);
}

}  // namespace engine
