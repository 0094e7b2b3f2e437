/*
 * Holds a fixed tree of shapes for the known lists and filters a loaded list against it. A caller
 * looks up the root shape by list name and passes it with the parsed value to the filter. That
 * first walks the value to record each misfit with its key path, and only if the walk found some
 * does a second walk build a copy without them. Both walks decide through the same kind test and
 * key lookup, so what is reported and what is dropped agree.
 */
#include "core/ListShapes.h"

#include <charconv>
#include <optional>

namespace ListShapes {
namespace {

using engine::PlistValue;

// Shapes refer to each other by address, so they are constants that live as long as the program;
// nobody frees them.
const Shape kText{Kind::Text, {}, nullptr};
const Shape kNumber{Kind::Number, {}, nullptr};
const Shape kTexts{Kind::List, {}, &kText};

const Shape kItem{Kind::Record, {{"Item", &kNumber}, {"Param", &kNumber}, {"Tap", &kNumber}}};
const Shape kItems{Kind::List, {}, &kItem};
const Shape kStage{Kind::Record,
                   {{"Character", &kNumber},
                    {"Exp", &kNumber},
                    {"Background", &kText},
                    {"Bgm", &kText},
                    {"Small", &kNumber},
                    {"Big", &kNumber},
                    {"Se", &kText},
                    {"Items", &kItems},
                    {"Next", &kNumber},
                    {"Title", &kText},
                    {"EvolutionTitle", &kText},
                    {"Icon", &kText}}};
const Shape kBonus{Kind::Record,
                   {{"Background", &kText}, {"Bgm", &kText}, {"Small", &kNumber}, {"Se", &kText}}};
// "Bonus" has its own shape and any other key is taken as a stage record, so "5" is checked
// against kStage.
const Shape kStorys{Kind::Record, {{"Bonus", &kBonus}, {"*", &kStage}}};

const Shape kWords{Kind::Record,
                   {{"DefName", &kText},
                    {"InputName", &kText},
                    {"Push1", &kText},
                    {"Push3s", &kTexts},
                    {"Share", &kText},
                    {"Line", &kText},
                    {"Twitter", &kText},
                    {"Facebook", &kText},
                    {"Diary", &kText},
                    {"Evolution", &kText},
                    {"review_and", &kText},
                    {"review_btn", &kText},
                    {"review_btn2", &kText}}};

const Shape kPages{Kind::Record, {{"Texts", &kTexts}}};
const Shape kNews{Kind::Record, {{"*", &kPages}}};
const Shape kSelect{Kind::Record, {{"Icon", &kText}, {"Texts", &kTexts}}};
const Shape kSelects{Kind::Record, {{"*", &kSelect}}};
const Shape kAnswer{Kind::Record, {{"Answer", &kText}, {"Story", &kNumber}}};
const Shape kAnswers{Kind::Record, {{"*", &kAnswer}}};
const Shape kQuestion{Kind::Record, {{"Question", &kText}, {"Answers", &kAnswers}}};
const Shape kQuestions{Kind::Record, {{"*", &kQuestion}}};
const Shape kEnding{Kind::Record, {{"Background1", &kText}, {"Background2", &kText}}};
const Shape kEndings{Kind::Record, {{"*", &kEnding}}};
const Shape kNarration{Kind::Record, {{"Text", &kText}, {"Bgm", &kText}}};
const Shape kNarrations{Kind::Record, {{"*", &kNarration}}};

const char* describe(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return "a text";
    case Kind::Number:
      return "a number";
    case Kind::List:
      return "an array";
    case Kind::Record:
      return "a dictionary";
  }
  return "?";
}

// An exact name wins over "*" wherever the two stand in the list, because the wildcard is only
// remembered until the loop ends. Null means the record says nothing about this key.
const Shape* fieldShape(const Shape& record, std::string_view key) {
  const Shape* any = nullptr;
  for (const auto& [name, shape] : record.fields) {
    if (name == key) return shape;
    if (name == "*") any = shape;
  }
  return any;
}

std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "/" + std::string(key);
}

bool fitsKind(const PlistValue& value, Kind kind) {
  switch (kind) {
    case Kind::Text:
      // A text must come from a string scalar, so an integer under "Title" does not fit, while a
      // number may also be written as a string. The limit is in bytes, not characters, and a text
      // of exactly kMaxTextBytes still fits.
      return value.isString() && value.scalar() == PlistValue::Scalar::String &&
             value.asString().size() <= kMaxTextBytes;
    case Kind::Number:
      return isNumber(value);
    case Kind::List:
      return value.isArray();
    case Kind::Record:
      return value.isDict();
  }
  return false;
}

// Notes every value under `value` (itself included) that does not fit its shape.
void check(const PlistValue& value, const Shape& shape, const std::string& path,
           std::vector<WrongValue>& wrong) {
  // A misfit is noted once and its contents are not visited, since they have no meaning under the
  // wrong kind. If stage 5 holds "abc" for "Exp", the entry is "5/Exp" with "a number".
  if (!fitsKind(value, shape.kind)) {
    wrong.push_back({path.empty() ? "(the root)" : path, describe(shape.kind)});
    return;
  }
  if (shape.kind == Kind::List && shape.element) {
    const auto& items = value.asArray();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The index in the path is the position in the loaded array, counted before anything is left
      // out.
      check(items[i], *shape.element, join(path, std::to_string(i)), wrong);
    }
  } else if (shape.kind == Kind::Record) {
    for (const auto& [key, child] : value.asDict()) {
      // A key without a shape is not a misfit; it is passed over here and kept by fitted().
      if (const Shape* childShape = fieldShape(shape, key)) {
        check(child, *childShape, join(path, key), wrong);
      }
    }
  }
}

// A copy of `value` without what does not fit; nothing when `value` itself does not.
std::optional<PlistValue> fitted(const PlistValue& value, const Shape& shape) {
  // Nothing tells the caller one level up to leave this value out; the record or array around it
  // survives, even if it ends up empty.
  if (!fitsKind(value, shape.kind)) return std::nullopt;
  if (shape.kind == Kind::List && shape.element) {
    PlistValue::Array kept;
    for (const PlistValue& item : value.asArray()) {
      // Elements after a dropped one move up: if the second of three does not fit, the third
      // becomes index 1.
      if (auto fit = fitted(item, *shape.element)) kept.push_back(std::move(*fit));
    }
    return PlistValue(std::move(kept));
  }
  if (shape.kind == Kind::Record) {
    std::vector<PlistValue::Dict::value_type> kept;
    for (const auto& [key, child] : value.asDict()) {
      const Shape* childShape = fieldShape(shape, key);
      if (!childShape) {
        // Unknown keys are copied unchanged, so a list may carry extra entries without losing them
        // or being reported.
        kept.emplace_back(key, child);
      } else if (auto fit = fitted(child, *childShape)) {
        kept.emplace_back(key, std::move(*fit));
      }
    }
    return PlistValue(PlistValue::Dict(std::move(kept)));
  }
  return value;
}

}  // namespace

// The name must match exactly, folder and case included. The result points at a constant of this
// file, and null tells the caller there is no shape to conform to.
const Shape* shapeOf(std::string_view listName) {
  static constexpr std::string_view kFolder = "Lists/";
  if (!listName.starts_with(kFolder)) return nullptr;
  const std::string_view file = listName.substr(kFolder.size());
  const std::pair<std::string_view, const Shape*> shapes[] = {
      {"Storys.plist", &kStorys},
      {"Words.plist", &kWords},
      {"News.plist", &kNews},
      {"Selects.plist", &kSelects},
      {"Questions.plist", &kQuestions},
      {"Endings.plist", &kEndings},
      {"Narrations.plist", &kNarrations},
  };
  for (const auto& [name, shape] : shapes) {
    if (name == file) return shape;
  }
  return nullptr;
}

PlistValue conform(PlistValue value, const Shape& shape, std::vector<WrongValue>& wrong) {
  // The vector may already hold entries from other lists, so only growth during this call counts
  // as a misfit here.
  const std::size_t before = wrong.size();
  check(value, shape, "", wrong);
  // The usual case: a list that fits is handed back as it came, without building a copy.
  if (wrong.size() == before) return value;
  std::optional<PlistValue> fit = fitted(value, shape);
  // When the root itself is of the wrong kind there is nothing to keep, so a record shape yields a
  // default value and a list shape an empty array.
  if (!fit) return shape.kind == Kind::Record ? PlistValue() : PlistValue(PlistValue::Array{});
  return std::move(*fit);
}

bool isNumber(const PlistValue& value) {
  if (!value.isString()) return false;
  switch (value.scalar()) {
    case PlistValue::Scalar::String:
    case PlistValue::Scalar::Integer:
    case PlistValue::Scalar::Real:
      break;
    // Other scalars, such as booleans or dates, are refused even if their text would look numeric.
    default:
      return false;
  }
  std::string_view text = value.asString();
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  // Outer blanks are allowed, inner ones are not: " -12.5 " becomes "-12.5", while "1 2" fails at
  // the end because parsing stops at the blank.
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  // from_chars accepts no leading plus, so one sign is taken off first. A second sign, as in
  // "+-5", then fails the digit test below.
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  // Digits first: from_chars would also take "inf" and "nan".
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
    return false;
  }
  double number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  // The whole text must be consumed, so "12px" is refused. A number too large or small for a
  // double, such as "1e999", still counts, as only its form is judged.
  return ptr == end && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

}  // namespace ListShapes
