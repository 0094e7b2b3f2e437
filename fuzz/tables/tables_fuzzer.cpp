// The stage table ("Lists/Storys.plist") and the word table ("Lists/Words.plist") read from a
// damaged file, looked up the way the scenes and story popups look them up.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Tables.h"
#include "engine/content/FileUtils.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::string_view kStageKeys[] = {
    "Background", "Bgm", "Big",   "Character", "EvolutionTitle", "Exp",  "Icon",
    "Next",       "Se",  "Small", "Title",     "Question",       "Text", "Story"};
constexpr std::string_view kItemKeys[] = {"Item", "Param", "Tap"};
constexpr std::string_view kWordKeys[] = {"DefName",   "Diary", "Evolution", "Facebook",
                                          "InputName", "Line",  "Twitter"};

// Each key is read through all three converters whatever type the record holds for it, so absent
// keys and values of the wrong type are exercised as well as well-formed ones.
void readRecord(const engine::PlistValue& record) {
  for (std::string_view key : kStageKeys) {
    (void)Tables::intOf(record, key);
    (void)Tables::floatOf(record, key);
    (void)Tables::textOf(record, key);
  }
  // A damaged record may have no "Items", or something other than a list there, so the loop runs
  // only on an array.
  const engine::PlistValue* items = record.find("Items");
  if (!items || !items->isArray()) return;
  for (const engine::PlistValue& item : items->asArray()) {
    for (std::string_view key : kItemKeys) (void)Tables::intOf(item, key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  // The initializer of a function-local static runs once per process, so the paths are set on the
  // first input only. "Images" here must match the folder the two files are written under below.
  static const bool pointed = [] {
    engine::fileUtils().setDataRoot(fuzz::scratchFolder());
    engine::fileUtils().setSearchPaths({"Images"});
    return true;
  }();
  (void)pointed;
  const auto lists = fuzz::scratchFolder() / "Images" / "Lists";
  // One input serves as both tables, and both files are rewritten before either is loaded.
  fuzz::writeFile(lists / "Storys.plist", data, size);
  fuzz::writeFile(lists / "Words.plist", data, size);

  const engine::PlistValue stages = Tables::loadStageTable();
  // Stages outside 1..12 too: a saved stage may be anything.
  for (int stage = -1; stage <= 13; ++stage) readRecord(Tables::stageRecord(stages, stage));
  readRecord(Tables::bonusRecord(stages));

  const engine::PlistValue words = Tables::loadWordTable();
  for (std::string_view key : kWordKeys) (void)Tables::textOf(words, key);
  return 0;
}
