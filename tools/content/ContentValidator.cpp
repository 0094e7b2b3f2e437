/*
 * Checks the game's content folder and collects the problems in a report instead of stopping at
 * the first. run() clears the state and goes through the passes in a fixed order, because later
 * ones use what earlier ones stored: the stage pass fills the stage records and background sizes,
 * and the reachability pass follows the graph made from the stages and the answers. The readers
 * report a missing or wrong value themselves and return null or no value, so a caller just skips
 * whatever depended on it.
 */
#include "tools/content/ContentValidator.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <utility>

#include "engine/media/ImageDecoder.h"

namespace content {
namespace {

// Stages are numbered from 1 to this count, and it is also the limit for every jump checked in the
// stage table.
constexpr int kStageCount = 12;
constexpr int kCharacterFrames = 4;
constexpr long kMaxFoodId = 255;
// A character picture is shown at 0.8 in the evolution popup between the stage title (ending
// 224 above the centre) and the message (from 95 below); centred 60 above the centre it has
// 155 each way, so at most 387 high.
constexpr int kMaxCharacterHeight = 387;

// Serves both as the path under the content folder and as the file name shown in the report.
const std::string kStorys = "Lists/Storys.plist";

// Builds the place shown in a report: "3/Items" and "0" give "3/Items/0", while an empty path
// gives the key alone, so entries at the root have no leading slash.
std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "/" + std::string(key);
}

std::string inQuotes(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Pads to at least two digits and does not cut longer numbers: 7 becomes "07" and 255 stays "255".
// The picture file names depend on this form.
std::string twoDigits(long n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld", n);
  return buf;
}

// Accepts a text only if all of it is the number. "12" and "-3" pass; "", "12a", " 12", "+12" and
// a number too large for long do not. The end pointer check is what rejects trailing characters,
// since from_chars would otherwise stop at them and succeed.
std::optional<long> parseWhole(std::string_view s) {
  long v = 0;
  const auto* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

// Follows the same whole-text rule for numbers with a fraction. from_chars ignores the locale, so
// the decimal sign is a point on every machine.
std::optional<double> parseReal(std::string_view s) {
  double v = 0;
  const auto* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

}  // namespace

// Only keeps the folder; nothing is read until run().
ContentValidator::ContentValidator(std::filesystem::path images) : images_(std::move(images)) {}

// All collected state is cleared first, the cached lists included, so a second run on the same
// object reads the files again and reports only what it finds then.
Report ContentValidator::run() {
  report_ = Report{};
  lists_.clear();
  stages_.clear();
  answers_.clear();
  endingKeys_.clear();
  bonusBgm_.clear();
  backgroundSizes_.clear();
  glancePictures_.clear();
  // Without the folder every later check would report its own missing file, so this one message
  // replaces them all.
  if (!std::filesystem::is_directory(images_)) {
    report_.add(images_.string(), "", "is not a folder");
    return report_;
  }
  checkStages();
  checkWords();
  checkNews();
  checkQuestions();
  checkEndings();
  checkNarrations();
  // Needs the stage records and the answers of the question stages, so it must stay behind the
  // passes that supply them.
  checkReachability();
  checkMusic();
  checkSheet();
  checkFixedFiles();
  checkLooks();
  return report_;
}

// ---------------------------------------------------------------- reading

const engine::PlistValue* ContentValidator::loadList(const std::string& file) {
  // A list is parsed once per run and then served from the cache. The pointer leads into that
  // cache and must not be kept beyond the run, as the next one clears it. A list that fails is not
  // cached.
  if (auto it = lists_.find(file); it != lists_.end()) return &it->second;
  if (!std::filesystem::is_regular_file(images_ / file)) {
    report_.add(file, "", "is missing");
    return nullptr;
  }
  auto root = engine::loadPlistFile(images_ / file);
  // An empty dictionary is treated like an unreadable file: no list can be of use without entries.
  if (!root.isDict() || root.asDict().empty()) {
    report_.add(file, "", "cannot be read as a property list with a dictionary at its root");
    return nullptr;
  }
  return &lists_.emplace(file, std::move(root)).first->second;
}

// The one place where a missing key is reported. The typed readers below go through it and add a
// message only when the value exists but has the wrong kind, so one mistake gives one message. The
// result points into the dictionary passed in.
const engine::PlistValue* ContentValidator::child(const std::string& file,
                                                  const engine::PlistValue& dict,
                                                  const std::string& path, std::string_view key) {
  const auto* v = dict.find(key);
  if (!v) report_.add(file, join(path, key), "is missing");
  return v;
}

const engine::PlistValue::Dict* ContentValidator::dictAt(const std::string& file,
                                                         const engine::PlistValue& dict,
                                                         const std::string& path,
                                                         std::string_view key) {
  const auto* v = child(file, dict, path, key);
  if (!v) return nullptr;
  if (!v->isDict()) {
    report_.add(file, join(path, key), "must be a dictionary");
    return nullptr;
  }
  return &v->asDict();
}

const engine::PlistValue::Array* ContentValidator::arrayAt(const std::string& file,
                                                           const engine::PlistValue& dict,
                                                           const std::string& path,
                                                           std::string_view key) {
  const auto* v = child(file, dict, path, key);
  if (!v) return nullptr;
  if (!v->isArray()) {
    report_.add(file, join(path, key), "must be an array");
    return nullptr;
  }
  return &v->asArray();
}

// With nonEmpty false an empty text is a valid result. The number readers use that so an empty
// number gets their own message, which names the range or the kind expected.
const std::string* ContentValidator::stringAt(const std::string& file,
                                              const engine::PlistValue& dict,
                                              const std::string& path, std::string_view key,
                                              bool nonEmpty) {
  const auto* v = child(file, dict, path, key);
  if (!v) return nullptr;
  if (!v->isString()) {
    report_.add(file, join(path, key), "must be a text");
    return nullptr;
  }
  if (nonEmpty && v->asString().empty()) {
    report_.add(file, join(path, key), "must not be empty");
    return nullptr;
  }
  return &v->asString();
}

// Numbers are stored as texts in the lists, so a value of any other type is reported as not being
// a text. Both limits are included: for 1 to 99, "99" passes and "100" is reported. A missing,
// malformed or out-of-range value gives no value, never a clamped one.
std::optional<long> ContentValidator::intAt(const std::string& file, const engine::PlistValue& dict,
                                            const std::string& path, std::string_view key, long min,
                                            long max) {
  const auto* text = stringAt(file, dict, path, key, false);
  if (!text) return std::nullopt;
  const auto v = parseWhole(*text);
  if (!v || *v < min || *v > max) {
    report_.add(file, join(path, key),
                "must be a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max) + " (is " + inQuotes(*text) + ")");
    return std::nullopt;
  }
  return v;
}

// Checks only that the text is a number; a caller that needs a positive one must test that itself.
std::optional<double> ContentValidator::realAt(const std::string& file,
                                               const engine::PlistValue& dict,
                                               const std::string& path, std::string_view key) {
  const auto* text = stringAt(file, dict, path, key, false);
  if (!text) return std::nullopt;
  const auto v = parseReal(*text);
  if (!v) {
    report_.add(file, join(path, key), "must be a number (is " + inQuotes(*text) + ")");
  }
  return v;
}

// The file and path name the list entry that asks for the picture or sound, so the report points
// to the line to edit; the name is relative to the content folder. A folder of that name counts as
// missing.
bool ContentValidator::requireFile(const std::string& file, const std::string& path,
                                   const std::string& name, std::string_view what) {
  if (std::filesystem::is_regular_file(images_ / name)) return true;
  report_.add(file, path, std::string(what) + " " + name + " is missing");
  return false;
}

// Reports at most one problem, either missing or unreadable, and gives a size only if both sides
// are above zero, so callers may use it without further checks.
std::optional<PixelSize> ContentValidator::requirePicture(const std::string& file,
                                                          const std::string& path,
                                                          const std::string& name) {
  if (!requireFile(file, path, name, "picture")) return std::nullopt;
  auto size = readPictureSize(images_ / name);
  if (!size || size->width <= 0 || size->height <= 0) {
    report_.add(file, path, "picture " + name + " is not a readable PNG or JPEG");
    return std::nullopt;
  }
  return size;
}

void ContentValidator::requireSound(const std::string& file, const std::string& path,
                                    const std::string& name) {
  if (!requireFile(file, path, name, "sound")) return;
  if (!looksLikeMp3(images_ / name)) report_.add(file, path, "sound " + name + " is not an MP3");
}

// The story and question popups put the icon 210 left of the centre and start the text 152
// left of it: an icon wider than 116 runs into the text.
void ContentValidator::requireIcon(const std::string& file, const std::string& path,
                                   const std::string& name) {
  // From the icon's centre to the text there are 210 - 152 = 58, and half the icon lies on that
  // side, so 58 x 2 = 116 is the widest that fits.
  constexpr int kMaxIconWidth = 116;
  if (auto s = requirePicture(file, path, name); s && s->width > kMaxIconWidth) {
    report_.add(file, path,
                "icon " + name + " is " + std::to_string(s->width) + " wide; more than " +
                    std::to_string(kMaxIconWidth) + " runs into the text beside it");
  }
}

// The creature walks with its picture's centre at least 350 points up the screen, and the tops
// of the buttons along the bottom are at 266 (132 high, centred at 200): a form's picture must
// draw nothing (beyond a faint shadow's edge) lower than 84 below its middle.
void ContentValidator::requireForm(const std::string& file, const std::string& path,
                                   const std::string& name) {
  constexpr int kLowestCentre = 350;
  constexpr int kButtonTops = 266;
  // Compared with the alpha byte of a pixel: 64 of 255 is about a quarter opaque, and anything
  // fainter is treated as not drawn.
  constexpr int kFaint = 64;
  const auto size = requirePicture(file, path, name);
  if (!size) return;
  const engine::TexturePtr picture = engine::loadImageFile(images_ / name, name);
  if (!picture || !picture->hasPixels()) {
    report_.add(file, path, "picture " + name + " cannot be decoded");
    return;
  }
  const int w = picture->width();
  const int h = picture->height();
  const std::vector<std::uint8_t>& px = picture->pixels();
  // Rows count from the top, so the search starts at the last one and ends at the first row with a
  // visible pixel. A picture with nothing visible leaves -1 and passes.
  int lowest = -1;
  for (int y = h - 1; y >= 0 && lowest < 0; --y) {
    for (int x = 0; x < w; ++x) {
      // Each pixel has four bytes with alpha as the last, hence the factor 4 and the offset 3. The
      // factors are widened before multiplying so that a large picture cannot overflow an int.
      if (px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
              static_cast<std::size_t>(x)) *
                 4 +
             3] >= kFaint) {
        lowest = y;
        break;
      }
    }
  }
  // The first row that would reach the buttons: half the height plus 350 - 266 = 84. A picture 200
  // high gives 184, so row 183 may still be drawn and row 184 is reported. At 168 high or less the
  // limit is not above the last row, so such a picture always passes.
  const int room = h / 2 + (kLowestCentre - kButtonTops);
  if (lowest >= room) {
    report_.add(file, path,
                "picture " + name + " draws down to row " + std::to_string(lowest) +
                    "; below row " + std::to_string(room - 1) +
                    " it covers the button row when the creature walks lowest");
  }
}

// For pictures the game names itself and no list mentions. The report is therefore filed under the
// picture's own name, and the user text tells which part of the game shows it.
std::optional<PixelSize> ContentValidator::requireFixedPicture(const std::string& name,
                                                               std::string_view user) {
  if (!std::filesystem::is_regular_file(images_ / name)) {
    report_.add(name, "", "is missing (" + std::string(user) + " shows it)");
    return std::nullopt;
  }
  auto size = readPictureSize(images_ / name);
  if (!size) report_.add(name, "", "is not a readable PNG or JPEG");
  return size;
}

void ContentValidator::sizeProblem(const std::string& name, const std::string& message) {
  report_.add(name, "", message);
}

// checkFit() answers with the reason a text does not fit, and an empty answer means that it does.
void ContentValidator::requireFit(const std::string& file, const std::string& path,
                                  const std::string& text, const TextBox& box) {
  if (auto why = checkFit(text, box); !why.empty()) {
    report_.add(file, path, "does not fit its box: " + why);
  }
}

// ---------------------------------------------------------------- the stage table

void ContentValidator::checkStages() {
  // Without the table the stage records stay empty, which the reachability pass takes as a sign to
  // do nothing.
  const auto* root = loadList(kStorys);
  if (!root) return;
  for (int n = 1; n <= kStageCount; ++n) {
    const auto key = std::to_string(n);
    // dictAt() has already reported a missing or wrong record, so the second lookup cannot come
    // back null. It is needed because checkStage() takes the value itself, not its dictionary.
    if (dictAt(kStorys, *root, "", key)) checkStage(n, *root->find(key));
  }
  if (dictAt(kStorys, *root, "", "Bonus")) checkBonus(*root->find("Bonus"));
  // Comes last because it compares the sizes gathered from the stages and from the bonus record.
  checkBackgroundSizes();
}

// Each field is checked on its own, so one bad value does not hide the others. What could be read
// goes into the stage record, and the rest keeps its default.
void ContentValidator::checkStage(int n, const engine::PlistValue& record) {
  const auto at = std::to_string(n);
  Stage stage;

  if (auto character = intAt(kStorys, record, at, "Character", 1, 99)) {
    stage.character = static_cast<int>(*character);
    for (int frame = 1; frame <= kCharacterFrames; ++frame) {
      // Character 7 gives character_07_1.png to character_07_4.png, and each of the four must
      // exist and pass the height checks.
      const auto name =
          "character/character_" + twoDigits(*character) + "_" + std::to_string(frame) + ".png";
      const auto size = requirePicture(kStorys, join(at, "Character"), name);
      requireForm(kStorys, join(at, "Character"), name);
      // The standing picture is the one seen most.
      if (frame == 1) glancePictures_.insert(name);
      if (size && size->height > kMaxCharacterHeight) {
        report_.add(kStorys, join(at, "Character"),
                    "picture " + name + " is " + std::to_string(size->height) +
                        " high; the evolution popup has room for " +
                        std::to_string(kMaxCharacterHeight));
      }
    }
  }
  const auto goal = intAt(kStorys, record, at, "Exp", 1, 100000000);
  if (const auto* bg = stringAt(kStorys, record, at, "Background", true)) {
    if (auto size = requirePicture(kStorys, join(at, "Background"), "background/" + *bg)) {
      // The text kept with the size is "file: path". checkBackgroundSizes() cuts the file part off
      // again, so the separator must stay two characters long.
      backgroundSizes_.emplace_back(kStorys + ": " + join(at, "Background"), *size);
    }
  }
  if (const auto* bgm = stringAt(kStorys, record, at, "Bgm", true)) {
    requireSound(kStorys, join(at, "Bgm"), "Sounds/bgm/" + *bgm);
    stage.bgm = *bgm;
  }
  const auto small = realAt(kStorys, record, at, "Small");
  // An attentive player's pace: the fifteen slots fill in the first minute, then about 9.9
  // foods a minute.
  if (goal && small && *small > 0) {
    // With a goal of 1500 and 10 a food, 150 foods are needed: 15 in the first minute and 135 at
    // 9.9 a minute, about 14.6 minutes in all. The test for a positive value above keeps the
    // division valid.
    stage.minutes = 1 + (static_cast<double>(*goal) / *small - 15) / 9.9;
  }
  // The value is not used further; the call is made for the problem it reports.
  realAt(kStorys, record, at, "Big");
  if (const auto* se = stringAt(kStorys, record, at, "Se", true)) {
    requireSound(kStorys, join(at, "Se"), "Sounds/se/" + *se);
  }
  const auto next = intAt(kStorys, record, at, "Next", -1000000, 1000000);
  if (next) stage.next = static_cast<int>(*next);
  // Title and EvolutionTitle are one line each: 32 and 40 points in the 600-wide popups.
  if (const auto* title = stringAt(kStorys, record, at, "Title", true)) {
    requireFit(kStorys, join(at, "Title"), *title, {1, 17, 0});
  }
  if (const auto* title = stringAt(kStorys, record, at, "EvolutionTitle", true)) {
    requireFit(kStorys, join(at, "EvolutionTitle"), *title, {1, 14, 0});
  }
  // An empty icon is allowed and means that there is no file to check, but the key itself must be
  // present.
  if (const auto* icon = stringAt(kStorys, record, at, "Icon", false)) {
    stage.icon = *icon;
    if (!icon->empty()) requireIcon(kStorys, join(at, "Icon"), "icon/" + *icon);
  }

  const auto* items = arrayAt(kStorys, record, at, "Items");
  if (items) {
    const auto itemsAt = join(at, "Items");
    if (items->empty()) report_.add(kStorys, itemsAt, "must hold at least one food");
    bool ordinary = false;
    // A food may be listed more than once in a stage. Its two item pictures are then checked only
    // the first time, while the tap pictures are checked for each listing because the tap counts
    // can differ.
    std::set<long> seen;
    for (std::size_t k = 0; k < items->size(); ++k) {
      const auto& item = (*items)[k];
      const auto itemAt = join(itemsAt, std::to_string(k));
      if (!item.isDict()) {
        report_.add(kStorys, itemAt, "must be a dictionary");
        continue;
      }
      const auto id = intAt(kStorys, item, itemAt, "Item", 1, kMaxFoodId);
      const auto param = intAt(kStorys, item, itemAt, "Param", -1000000, 1000000);
      const auto tap = intAt(kStorys, item, itemAt, "Tap", 1, 99);
      // Params 1 to 3 mark a branch food and say how many stages ahead it leads; other values are
      // ordinary. In stage 11 a Param of 2 would lead to 13, past the last stage, and is reported.
      // An unreadable Param counts as neither kind.
      const bool branch = param && *param >= 1 && *param <= 3;
      if (param && !branch) ordinary = true;
      if (branch) {
        stage.branchParams.insert(static_cast<int>(*param));
        if (n + *param > kStageCount) {
          report_.add(kStorys, join(itemAt, "Param"),
                      "leads to stage " + std::to_string(n + *param) + ", which does not exist");
        }
      }
      // Without the id no file name can be built, so the picture checks of this food are skipped.
      if (!id) continue;
      if (seen.insert(*id).second) {
        requirePicture(kStorys, join(itemAt, "Item"), "item/item_" + twoDigits(*id) + ".png");
        glancePictures_.insert("item/item_" + twoDigits(*id) + ".png");
        requirePicture(kStorys, join(itemAt, "Item"), "item/item_" + twoDigits(*id) + "_2.png");
      }
      if (!tap) continue;
      // One picture for each tap, counted from 1: stage 3, food 7 and a Tap of 2 need
      // tap_03_07_1.png and tap_03_07_2.png.
      for (long v = 1; v <= *tap; ++v) {
        requireForm(kStorys, join(itemAt, "Tap"),
                    "character/tap_" + twoDigits(n) + "_" + twoDigits(*id) + "_" +
                        std::to_string(v) + ".png");
      }
    }
    // An empty list has its own message above, so it is left out here to avoid reporting it twice.
    if (!items->empty() && !ordinary) {
      report_.add(kStorys, itemsAt,
                  "needs at least one ordinary food (a Param other than 1, 2, 3)");
    }
  }

  // Both 0 and 1 can lead to the following stage, so neither is possible in the last one. The
  // jumps of the branch foods were checked with the foods themselves.
  if (next) {
    if (*next == 0 && n + 1 > kStageCount) {
      report_.add(kStorys, join(at, "Next"),
                  "0 leads to stage " + std::to_string(n + 1) + ", which does not exist");
    }
    if (*next == 1 && n + 1 > kStageCount) {
      report_.add(kStorys, join(at, "Next"),
                  "1 with no branch food eaten leads to stage " + std::to_string(n + 1) +
                      ", which does not exist");
    }
  }
  // Stored even if some fields were wrong, so that the graph still knows the stage and one typing
  // mistake does not take it out of the reachability check.
  stages_[n] = stage;
}

// The bonus record is not part of the stage graph, so it has no Next and is not stored with the
// stages. Its item and character pictures have fixed names, which is why they are reported against
// the record as a whole.
void ContentValidator::checkBonus(const engine::PlistValue& record) {
  const std::string at = "Bonus";
  if (const auto* bg = stringAt(kStorys, record, at, "Background", true)) {
    if (auto size = requirePicture(kStorys, join(at, "Background"), "background/" + *bg)) {
      backgroundSizes_.emplace_back(kStorys + ": " + join(at, "Background"), *size);
    }
  }
  if (const auto* bgm = stringAt(kStorys, record, at, "Bgm", true)) {
    requireSound(kStorys, join(at, "Bgm"), "Sounds/bgm/" + *bgm);
    bonusBgm_ = *bgm;
  }
  realAt(kStorys, record, at, "Small");
  if (const auto* se = stringAt(kStorys, record, at, "Se", true)) {
    requireSound(kStorys, join(at, "Se"), "Sounds/se/" + *se);
  }
  requirePicture(kStorys, at, "item/item_bonus.png");
  glancePictures_.insert("item/item_bonus.png");
  requirePicture(kStorys, at, "item/item_bonus_2.png");
  requireForm(kStorys, at, "character/character_bonus.png");
}

// The background layer keeps the first picture's size for every later one, so they must all
// be the size of haikei1.jpg, the picture it is built with.
void ContentValidator::checkBackgroundSizes() {
  const std::string first = "background/haikei1.jpg";
  const auto base = requireFixedPicture(first, "the background layer, first,");
  // With no readable first picture there is nothing to compare with, and that problem has already
  // been reported.
  if (!base) return;
  for (const auto& [where, size] : backgroundSizes_) {
    if (!(size == *base)) {
      report_.add(kStorys, where.substr(kStorys.size() + 2),
                  "background is " + std::to_string(size.width) + " x " +
                      std::to_string(size.height) + "; every background must be the size of " +
                      first + " (" + std::to_string(base->width) + " x " +
                      std::to_string(base->height) + ")");
    }
  }
}

// ---------------------------------------------------------------- the stage graph

std::vector<int> ContentValidator::nextStages(int n) const {
  // Gives the stages that can directly follow this one. The numbers may lie past the last stage,
  // so the caller has to filter them. An unknown stage, or a Next other than 0, 1 or 2, leads
  // nowhere.
  const auto it = stages_.find(n);
  if (it == stages_.end()) return {};
  std::vector<int> to;
  switch (it->second.next) {
    case 0:
      to.push_back(n + 1);
      break;
    case 1:
      // With no branch food eaten the branch is 1; each branch food can make its own.
      to.push_back(n + 1);
      // Stage 4 with branch foods 2 and 3 can lead to 5, 6 and 7. A branch food with Param 1 only
      // repeats the stage already added, which does no harm to the search.
      for (int p : it->second.branchParams) to.push_back(n + p);
      break;
    case 2:
      // Here the player's answer decides, so the targets come from the answers stored for this
      // stage; if there are none, the path ends.
      if (auto a = answers_.find(n); a != answers_.end()) to = a->second;
      break;
    default:
      break;
  }
  return to;
}

void ContentValidator::checkReachability() {
  if (stages_.empty()) return;
  // A breadth-first search from stage 1, where a new game begins its path. A stage enters the
  // queue only when it is first inserted into the set, so the search ends even if answers lead
  // back to earlier stages.
  std::set<int> reached{1};
  std::deque<int> todo{1};
  while (!todo.empty()) {
    const int n = todo.front();
    todo.pop_front();
    for (int m : nextStages(n)) {
      if (m >= 1 && m <= kStageCount && reached.insert(m).second) todo.push_back(m);
    }
  }
  // Goes through the stages that were read, not through all numbers: a stage missing from the
  // table has been reported as missing and gets no second message here.
  for (const auto& [n, stage] : stages_) {
    if (!reached.count(n)) {
      report_.add(kStorys, std::to_string(n),
                  "stage " + std::to_string(n) + " cannot be reached from stage 1");
    }
  }
}

}  // namespace content
