#pragma once

// Reading the stage table ("Lists/Storys.plist") and the word table ("Lists/Words.plist").
// Values are looked up by their literal keys; scalars arrive as text and are read as the type
// the key holds. The shipped data is trusted: a missing key reads as 0 or "" (and is caught by
// the content validator, not here).

#include <string>
#include <string_view>

#include "engine/content/Plist.h"

namespace Tables {

engine::PlistValue loadStageTable();
engine::PlistValue loadWordTable();

// The record of a stage ("%d") or of "Bonus"; an empty dictionary when absent.
const engine::PlistValue& stageRecord(const engine::PlistValue& table, int stage);
const engine::PlistValue& bonusRecord(const engine::PlistValue& table);

int intOf(const engine::PlistValue& dict, std::string_view key);
float floatOf(const engine::PlistValue& dict, std::string_view key);
std::string textOf(const engine::PlistValue& dict, std::string_view key);

}  // namespace Tables
