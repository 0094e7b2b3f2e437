/*
 * Loads the two plist tables and reads records and scalars from them by key, turning an absent
 * record into an empty value so callers need no null check.
 */
#include "core/Tables.h"

#include "engine/content/FileUtils.h"

namespace Tables {
namespace {
// One static value shared by the record lookups, so the reference they return outlives the call.
const engine::PlistValue& empty() {
  static const engine::PlistValue value;
  return value;
}
}  // namespace

engine::PlistValue loadStageTable() {
  return engine::loadPlist("Lists/Storys.plist");
}
engine::PlistValue loadWordTable() {
  return engine::loadPlist("Lists/Words.plist");
}

// The result may refer into the table, so keep the table alive while using it.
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
  // A value that is not a string also reads as empty text.
  return v && v->isString() ? v->asString() : std::string();
}

}  // namespace Tables
