/*
 * Loads the game's property lists and reads values out of them without ever failing on absent
 * keys. A list with a known shape passes through ListShapes::conform, and what that takes out is
 * logged once per distinct message. The record lookups fall back to one shared empty value, so
 * their result can go straight into intOf, floatOf or textOf, which then give 0 or "".
 */
#include "core/Tables.h"

#include <mutex>
#include <set>

#include "core/ListShapes.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"

namespace Tables {
namespace {
const engine::PlistValue& empty() {
  static const engine::PlistValue value;
  return value;
}
}  // namespace

namespace {
// Each reader loads its own copy, many times a session: the same damage is told once.
void logWrongValues(std::string_view name, const std::vector<ListShapes::WrongValue>& wrong) {
  // With six wrong values the message names four and ends in " and 2 more".
  constexpr std::size_t kNamed = 4;
  // Appended piece by piece: GCC 12's optimiser warns falsely (-Wrestrict) on "'" + text.
  std::string message = "'";
  message += name;
  message += "': values of the wrong kind, read as missing: ";
  for (std::size_t i = 0; i < wrong.size() && i < kNamed; ++i) {
    if (i > 0) message += ", ";
    message += wrong[i].path + " (wants " + wrong[i].wanted + ")";
  }
  if (wrong.size() > kNamed) message += " and " + std::to_string(wrong.size() - kNamed) + " more";
  static std::mutex mutex;
  static std::set<std::string, std::less<>> told;
  std::lock_guard lock(mutex);
  // The set holds whole messages, so different damage in the same list is still logged. The lock
  // covers both the set and the log call.
  if (told.insert(message).second) engine::log(engine::LogLevel::Warning, "Tables", message);
}
}  // namespace

engine::PlistValue loadList(std::string_view name) {
  engine::PlistValue list = engine::loadPlist(name);
  const ListShapes::Shape* shape = ListShapes::shapeOf(name);
  if (!shape) return list;
  std::vector<ListShapes::WrongValue> wrong;
  list = ListShapes::conform(std::move(list), *shape, wrong);
  if (!wrong.empty()) logWrongValues(name, wrong);
  return list;
}

engine::PlistValue loadStageTable() {
  return loadList("Lists/Storys.plist");
}
engine::PlistValue loadWordTable() {
  return loadList("Lists/Words.plist");
}

// The reference points into `table`, or to the shared empty value, so the table must outlive it.
const engine::PlistValue& stageRecord(const engine::PlistValue& table, int stage) {
  const engine::PlistValue* r = table.find(std::to_string(stage));
  return r ? *r : empty();
}

const engine::PlistValue& bonusRecord(const engine::PlistValue& table) {
  const engine::PlistValue* r = table.find("Bonus");
  return r ? *r : empty();
}

int intOf(const engine::PlistValue& dict, std::string_view key) {
  const engine::PlistValue* v = dict.find(key);
  return v ? v->asInt() : 0;
}

float floatOf(const engine::PlistValue& dict, std::string_view key) {
  const engine::PlistValue* v = dict.find(key);
  return v ? v->asFloat() : 0.0f;
}

std::string textOf(const engine::PlistValue& dict, std::string_view key) {
  const engine::PlistValue* v = dict.find(key);
  return v && v->isString() ? v->asString() : std::string();
}

}  // namespace Tables
