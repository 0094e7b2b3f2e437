/*
 * Checks before play that the game's lists are readable and that the files they name exist, and
 * turns what it finds into a technical list or a message for the player. The checks add to one
 * shared problem list and carry on after a fault, so a single run reports as much as it can. When
 * a list cannot be loaded, the checks on its contents are skipped, which leaves one problem
 * instead of many. Files still on their way are not problems: they are registered with the stage
 * that needs them.
 */
#include "core/ContentCheck.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "core/LateFiles.h"
#include "core/ListShapes.h"
#include "core/SaveKeys.h"
#include "core/Tables.h"
#include "engine/content/FileUtils.h"

namespace ContentCheck {
namespace {

using engine::PlistValue;

constexpr const char* kStorys = "Lists/Storys.plist";
constexpr const char* kWords = "Lists/Words.plist";
constexpr const char* kEndings = "Lists/Endings.plist";
// Read by the story popups; only their presence is asked for here.
constexpr const char* kOtherLists[] = {"Lists/News.plist", "Lists/Selects.plist",
                                       "Lists/Questions.plist", "Lists/Narrations.plist"};
// Named by the scenes themselves rather than by a list.
// (stage 1's background too: every main screen starts from it, and later ones take its size)
constexpr const char* kFixedFiles[] = {
    "background/title.jpg",  "image.plist",           "image.png",
    "item/item_bonus.png",   "item/item_bonus_2.png", "character/character_bonus.png",
    "background/haikei1.jpg"};
// Frames are numbered from 1, so each stage's character needs the files ending in _1 to _4.
constexpr int kCharacterFrames = 4;
// The stage from which a picture is needed, for one the host brings in late: 0 is from the main
// screen's first frame on.
constexpr int kFromMainScreen = 0;
// The problem text in checkItems() spells this bound out, so change both together.
constexpr int kMaxFoodId = 255;

constexpr const char* kStageTexts[] = {"Background",     "Bgm", "Se", "Title",
                                       "EvolutionTitle", "Icon"};
constexpr const char* kStageNumbers[] = {"Character", "Exp", "Small", "Big", "Next"};
constexpr const char* kBonusTexts[] = {"Background", "Bgm", "Se"};
constexpr const char* kWordTexts[] = {"DefName",   "InputName",  "Push1",      "Share",
                                      "Line",      "Twitter",    "Facebook",   "Diary",
                                      "Evolution", "review_and", "review_btn", "review_btn2"};

std::string quoted(std::string_view key) {
  // Appended piece by piece: GCC 12's optimiser warns falsely (-Wrestrict) on "\"" + text.
  std::string out;
  out.reserve(key.size() + 2);
  out += '"';
  out += key;
  out += '"';
  return out;
}

// Pads to two digits as the picture names do: 7 gives "07" and 12 gives "12". A longer number is
// not cut.
std::string twoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%2.2d", n);
  return text;
}

// Serves for one run: run() moves the problems out, and the set of checked files is not cleared.
class Checker {
 public:
  std::vector<Problem> run() {
    // Only when both tables are absent is the content taken as a whole to be missing. With one of
    // them there, the full check goes on and load() reports the other.
    if (!engine::fileUtils().exists(kStorys) && !engine::fileUtils().exists(kWords)) {
      // Nothing of the content is there: one line says so better than a line per file.
      add("Lists/",
          "holds neither the stage table nor the word table (the content is looked "
          "for under " +
              engine::fileUtils().dataRoot().string() + ")");
      return std::move(problems_);
    }
    checkStages();
    checkWords();
    checkEndings();
    // The returned lists are dropped; the call is made for the problem it adds when a list is
    // missing or unreadable.
    for (const char* list : kOtherLists) load(list);
    // Passing the name as its own list marks a file no list names, so the problem text leaves out
    // "named by".
    for (const char* file : kFixedFiles) requireFile(file, file, kFromMainScreen);
    return std::move(problems_);
  }

 private:
  void add(std::string file, std::string what) {
    problems_.push_back({std::move(file), std::move(what)});
  }

  // The list, or nothing (with a problem) when it is missing or holds nothing readable.
  std::optional<PlistValue> load(const char* name) {
    if (!engine::fileUtils().exists(name)) {
      add(name, "is missing");
      return std::nullopt;
    }
    PlistValue list = Tables::loadList(name);
    // An empty dictionary counts as unreadable, so a caller that gets a list has at least one key
    // in it.
    if (!list.isDict() || list.asDict().empty()) {
      add(name, "cannot be read as a list");
      return std::nullopt;
    }
    return list;
  }

  void requireFile(const std::string& listFile, const std::string& name, int stage) {
    const std::string namedBy = listFile == name ? "" : listFile;
    // Checked when it arrives; the scenes wait for it from `stage` on.
    if (LateFiles::isPending(name)) LateFiles::noteNeed(name, stage, namedBy);
    // A file is reported once, under the list that named it first, however many stages share it.
    if (!checkedFiles_.insert(name).second) return;
    if (LateFiles::isPending(name) || engine::fileUtils().exists(name)) return;
    add(name, std::string("is missing") + (namedBy.empty() ? "" : " (named by " + namedBy + ")"));
  }

  // An empty text passes, since only presence and type are tested. The callers use it for the
  // problem it adds and go on whatever it returns.
  bool requireText(const char* file, const PlistValue& record, const std::string& where,
                   std::string_view key) {
    const PlistValue* v = record.find(key);
    if (v && v->isString()) return true;
    add(file, where + ": " + quoted(key) + " is missing or not a text");
    return false;
  }

  bool requireNumber(const char* file, const PlistValue& record, const std::string& where,
                     std::string_view key) {
    const PlistValue* v = record.find(key);
    if (v && ListShapes::isNumber(*v)) return true;
    add(file, where + ": " + quoted(key) + " is missing or not a number");
    return false;
  }

  void checkStages() {
    const auto table = load(kStorys);
    if (!table) return;
    // Stages are keyed by their number as text, from "1" up to the last. A missing one is reported
    // and the rest are still checked.
    for (int stage = 1; stage <= SaveKeys::kStages; ++stage) {
      const std::string where = "stage " + std::to_string(stage);
      const PlistValue* record = table->find(std::to_string(stage));
      if (!record || !record->isDict()) {
        add(kStorys, where + " is missing");
        continue;
      }
      checkStage(stage, where, *record);
    }
    const PlistValue* bonus = table->find("Bonus");
    if (!bonus || !bonus->isDict()) {
      add(kStorys, "the \"Bonus\" record is missing");
      return;
    }
    for (const char* key : kBonusTexts) requireText(kStorys, *bonus, "\"Bonus\"", key);
    requireNumber(kStorys, *bonus, "\"Bonus\"", "Small");
    const std::string background = Tables::textOf(*bonus, "Background");
    // The bonus picture belongs to no stage, so it is asked for from the main screen's first
    // frame.
    if (!background.empty()) requireFile(kStorys, "background/" + background, kFromMainScreen);
  }

  void checkStage(int stage, const std::string& where, const PlistValue& record) {
    for (const char* key : kStageTexts) requireText(kStorys, record, where, key);
    for (const char* key : kStageNumbers) requireNumber(kStorys, record, where, key);
    // Tested only when the key is there; requireNumber() has already reported a missing one.
    if (record.find("Exp") && Tables::intOf(record, "Exp") < 1) {
      add(kStorys, where + ": \"Exp\" must be 1 or more");
    }
    const std::string background = Tables::textOf(record, "Background");
    // An empty name is skipped, as it would otherwise ask for the folder "background/" itself.
    if (!background.empty()) requireFile(kStorys, "background/" + background, stage);
    const std::string icon = Tables::textOf(record, "Icon");
    if (!icon.empty()) requireFile(kStorys, "icon/" + icon, stage);
    const int character = Tables::intOf(record, "Character");
    // Character 3 asks for character/character_03_1.png up to character_03_4.png.
    for (int frame = 1; frame <= kCharacterFrames; ++frame) {
      requireFile(
          kStorys,
          "character/character_" + twoDigits(character) + "_" + std::to_string(frame) + ".png",
          stage);
    }
    checkItems(stage, where, record);
  }

  // A stage needs a non-empty food list with at least one valid ordinary food, and each valid food
  // brings its own pictures.
  void checkItems(int stage, const std::string& where, const PlistValue& record) {
    const PlistValue* items = record.find("Items");
    if (!items || !items->isArray() || items->asArray().empty()) {
      add(kStorys, where + ": \"Items\" is missing or empty");
      return;
    }
    bool ordinary = false;
    for (const PlistValue& item : items->asArray()) {
      const int id = Tables::intOf(item, "Item");
      const int param = Tables::intOf(item, "Param");
      const int taps = Tables::intOf(item, "Tap");
      // A bad record is skipped before its numbers are used for file names and the tap loop, and
      // it does not count as an ordinary food.
      if (!item.find("Item") || id < 1 || id > kMaxFoodId || !item.find("Tap") || taps < 1) {
        add(kStorys, where + ": a food needs an \"Item\" from 1 to 255 and a \"Tap\" of 1 or more");
        continue;
      }
      // A food is ordinary when "Param" lies outside 1 to 3; one such food is enough for the
      // stage.
      ordinary = ordinary || param < 1 || param > 3;
      const std::string food = "item/item_" + twoDigits(id);
      requireFile(kStorys, food + ".png", stage);
      requireFile(kStorys, food + "_2.png", stage);
      // One picture for each tap: in stage 2, item 7 with 3 taps asks for
      // character/tap_02_07_1.png to tap_02_07_3.png, besides item/item_07.png and
      // item/item_07_2.png.
      for (int v = 1; v <= taps; ++v) {
        requireFile(kStorys,
                    "character/tap_" + twoDigits(stage) + "_" + twoDigits(id) + "_" +
                        std::to_string(v) + ".png",
                    stage);
      }
    }
    if (!ordinary) add(kStorys, where + ": \"Items\" holds no ordinary food");
  }

  void checkWords() {
    const auto words = load(kWords);
    if (!words) return;
    for (const char* key : kWordTexts) requireText(kWords, *words, "the word table", key);
    // Only the presence of a non-empty array is checked; its elements are not looked at.
    const PlistValue* push = words->find("Push3s");
    if (!push || !push->isArray() || push->asArray().empty()) {
      add(kWords, "\"Push3s\" is missing or empty");
    }
  }

  void checkEndings() {
    const auto endings = load(kEndings);
    if (!endings) return;
    for (const auto& [key, ending] : endings->asDict()) {
      // An ending is the end of the stage it is keyed by ("9", "12-1").
      int stage = 0;
      for (const char c : key) {
        // Reading stops at the first character that is no digit, so "12-1" gives 1, then 12. It
        // also stops once the number is past the last stage, which keeps a long row of digits from
        // overflowing.
        if (c < '0' || c > '9' || stage > SaveKeys::kStages) break;
        stage = stage * 10 + (c - '0');
      }
      // A key without a leading number, or with one out of range, is treated as belonging to the
      // last stage.
      if (stage < 1 || stage > SaveKeys::kStages) stage = SaveKeys::kStages;
      for (const char* field : {"Background1", "Background2"}) {
        const std::string picture = Tables::textOf(ending, field);
        // Both pictures are optional: an absent or empty name is passed over without a problem.
        if (!picture.empty()) requireFile(kEndings, "ending_scene/" + picture, stage);
      }
    }
  }

  // Kept in the order found, which decides the files playerMessage() names.
  std::vector<Problem> problems_;
  std::set<std::string> checkedFiles_;
};

}  // namespace

// Each call starts with a fresh Checker, so problems and checked files do not carry over from an
// earlier run.
std::vector<Problem> run() {
  return Checker().run();
}

// Gives one line per problem without a final line break, and an empty text when there are none.
std::string describe(const std::vector<Problem>& problems) {
  std::string out;
  for (const Problem& p : problems) {
    if (!out.empty()) out += "\n";
    out += p.file + ": " + p.what;
  }
  return out;
}

std::string playerMessage(const std::vector<Problem>& problems) {
  // The files, each once, in the order found; a few are enough to say what to reinstall.
  constexpr std::size_t kNamed = 3;
  std::vector<std::string> files;
  for (const Problem& p : problems) {
    bool seen = false;
    // A plain search keeps the order of first appearance, which a sorted set would lose.
    for (const auto& f : files) seen = seen || f == p.file;
    if (!seen) files.push_back(p.file);
  }
  std::string message =
      "ゲームのデータが見つからないか\n"
      "こわれているため、\n"
      "ゲームを始められません。\n"
      "アプリを入れ直してください。\n"
      "（セーブデータは残っています）\n";
  for (std::size_t i = 0; i < files.size() && i < kNamed; ++i) message += "\n" + files[i];
  // Five files give three names and a last line counting the other 2; with exactly three there is
  // no such line.
  if (files.size() > kNamed) {
    message += "\nほか " + std::to_string(files.size() - kNamed) + " 件";
  }
  return message;
}

}  // namespace ContentCheck
