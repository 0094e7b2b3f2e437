#pragma once

// Reading the stage table ("Lists/Storys.plist"), the word table ("Lists/Words.plist") and the
// other lists. Values are looked up by their literal keys; scalars arrive as text and are read
// as the type the key holds. A missing key reads as 0 or ""; a value of the wrong kind is left
// out when the list loads (and logged once), so it reads as missing too. Whether the content
// can carry a game at all is checked once at start (ContentCheck).

#include <string>
#include <string_view>

#include "engine/content/Plist.h"

namespace Tables {

// A list under "Lists/" ("Lists/Endings.plist"), with every value its readers could not take
// left out (ListShapes).
engine::PlistValue loadList(std::string_view name);
engine::PlistValue loadStageTable();
engine::PlistValue loadWordTable();

// The record of a stage ("%d") or of "Bonus"; an empty dictionary when absent.
const engine::PlistValue& stageRecord(const engine::PlistValue& table, int stage);
const engine::PlistValue& bonusRecord(const engine::PlistValue& table);

int intOf(const engine::PlistValue& dict, std::string_view key);
float floatOf(const engine::PlistValue& dict, std::string_view key);
std::string textOf(const engine::PlistValue& dict, std::string_view key);

}  // namespace Tables
