// Lists through the XML parser (pugixml): any well-formed property list, with the line of its
// first fault in the log.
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

#include "engine/content/Plist.h"
#include "engine/content/PlistDetail.h"

namespace engine {

using plist_detail::concat;
using plist_detail::DuplicateKeys;
using plist_detail::Element;
using plist_detail::elementNamed;
using plist_detail::inKeyOrder;
using plist_detail::kMaxDepth;
using plist_detail::lineAt;
using plist_detail::logMalformed;
using plist_detail::refusedAsBinary;
using plist_detail::scalarOf;
using plist_detail::sortedUnique;
using plist_detail::takeEntries;
using plist_detail::trimBlanks;

namespace {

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

  void logDuplicates(std::string_view name) const { duplicates_.log(name, source_); }

 private:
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
    std::vector<PlistDict::value_type> entries = takeEntries(pending_, base);
    if (!inKeyOrder(entries)) {
      // The key elements again, in document order, only to say where repeats are.
      std::vector<pugi::xml_node> keyNodes;
      keyNodes.reserve(entries.size());
      for (pugi::xml_node k = elementFrom(node.first_child()); k;
           k = elementFrom(elementFrom(k.next_sibling()).next_sibling())) {
        keyNodes.push_back(k);
      }
      entries = sortedUnique(entries, [&](std::uint32_t i) {
        duplicates_.note(entries[i].first, keyNodes[i].offset_debug());
      });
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
  DuplicateKeys duplicates_;
};

}  // namespace

PlistValue parsePlistAsXml(std::string_view xml, std::string_view nameForLog) {
  if (refusedAsBinary(xml, nameForLog)) return {};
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

}  // namespace engine
