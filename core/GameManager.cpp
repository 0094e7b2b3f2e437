/*
 * Keeps count of how many slots show each food of the stage, and keeps the counters of eaten
 * branch foods in the user settings. SetItems has to supply the list before BornFood can choose
 * from it. Eating and freeing are separate steps: PreyFood raises only the saved counter, and a
 * food's place becomes free when BornFood is given its id as the old one. The on-screen counts
 * live in memory, while GetMaxPrey and ResetPreyCount work on the saved counters. The remaining
 * functions compute clock, layout, picture names and texts without using the food list.
 */
#include "core/GameManager.h"

#include <cstdio>

#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/storage/UserSettings.h"

namespace {

constexpr int kSlots = SaveKeys::kFoodSlots;
// 2013-01-01 00:00 in UTC+9: the origin of the game's day clock.
constexpr std::int64_t kJapanDayOrigin = 1356966000;
constexpr float kPlayFieldHalfWidth = 230;
constexpr int kPlayFieldWidth = 460;
constexpr int kPlayFieldBottom = 350;
constexpr int kPlayFieldTopInset = 720;

std::shared_ptr<GameManager>& instanceSlot() {
  static std::shared_ptr<GameManager> instance;
  return instance;
}

// A parameter of 1 to 3 marks a branch food and is also the number of its saved counter. Any other
// value makes the food ordinary.
bool isBranch(int param) {
  return param >= 1 && param <= 3;
}

std::string format2(const char* fmt, const char* a, int b, int c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

}  // namespace

GameManager& GameManager::sharedInstance() {
  auto& slot = instanceSlot();
  if (!slot) slot = std::make_shared<GameManager>();
  return *slot;
}

// References obtained from sharedInstance() earlier must not be used after this, unless something
// else shares ownership of the instance.
void GameManager::purgeSharedInstance() {
  instanceSlot().reset();
}

// Starts a new stage's list with all on-screen counts at zero. Missing parameters become 0, which
// means ordinary, and surplus ones are dropped. With 3 branch and 5 ordinary foods the cap is (5 -
// 3 + 15 - 1) / 5 = 3, so 3 + 5 * 3 = 18 places cover the 15 slots.
void GameManager::SetItems(const std::vector<int>& ids, const std::vector<int>& params) {
  itemIds_ = ids;
  itemParams_ = params;
  itemParams_.resize(itemIds_.size(), 0);
  const std::size_t n = itemIds_.empty() ? 1 : itemIds_.size();
  int branch = 0, ordinary = 0;
  for (std::size_t i = 0; i < n && i < itemIds_.size(); ++i) {
    (isBranch(itemParams_[i]) ? branch : ordinary) += 1;
  }
  // Ceiling of (15 - b) / o: ordinary foods share the slots the branch foods leave free. A list
  // without ordinary food is a data error; it gets no ordinary places rather than a division
  // by zero.
  ordinaryCap_ = ordinary > 0 ? (ordinary - branch + kSlots - 1) / ordinary : 0;
  itemOnScreen_.assign(n, 0);
}

// Frees the old food's place and collects the foods below their cap in one pass, so the food just
// removed can be drawn again. A branch food may be on screen once, an ordinary one up to
// ordinaryCap_ times. Each candidate is equally likely, however many places it has left. An oldId
// of 0 frees nothing, and a result of 0 means that no food has room.
int GameManager::BornFood(int oldId) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < itemIds_.size(); ++i) {
    if (oldId != 0 && itemIds_[i] == oldId && itemOnScreen_[i] > 0) --itemOnScreen_[i];
    const int cap = isBranch(itemParams_[i]) ? 1 : ordinaryCap_;
    if (itemOnScreen_[i] < cap) candidates.push_back(i);
  }
  if (candidates.empty()) return 0;
  const std::size_t pick = candidates[engine::random32() % candidates.size()];
  ++itemOnScreen_[pick];
  return itemIds_[pick];
}

// Only the first entry with this id counts. A food with parameter 2 raises "PREYITEM2" and
// flushes; an ordinary or unknown food changes nothing.
void GameManager::PreyFood(int id) {
  for (std::size_t i = 0; i < itemIds_.size(); ++i) {
    if (itemIds_[i] != id) continue;
    const int p = itemParams_[i];
    if (!isBranch(p)) return;
    auto& store = engine::userSettings();
    const std::string key = SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p);
    store.setInt(key, SavedValues::count(store.getInt(key)) + 1);
    (void)store.flush();
    return;
  }
}

// The strict comparison gives ties to the lowest number: counts 4, 4, 2 yield branch 1, and so do
// three zeros.
int GameManager::GetMaxPrey() const {
  auto& store = engine::userSettings();
  int best = 1;
  int bestCount =
      SavedValues::count(store.getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 1)));
  for (int p = 2; p <= SaveKeys::kBranches; ++p) {
    const int c =
        SavedValues::count(store.getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p)));
    if (c > bestCount) {
      best = p;
      bestCount = c;
    }
  }
  return best;
}

// Does not flush, unlike PreyFood, so saving is left to the caller.
void GameManager::ResetPreyCount() {
  auto& store = engine::userSettings();
  for (int p = 1; p <= SaveKeys::kBranches; ++p) {
    store.setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p), 0);
  }
}

std::int64_t GameManager::now() {
  return engine::wallClockSeconds();
}

// For example, 90000 seconds after the origin leaves 3600, hour 1; 3600 seconds before it becomes
// 82800, hour 23.
int GameManager::hour() {
  const std::int64_t since = engine::wallClockSeconds() - kJapanDayOrigin;
  std::int64_t day = since % 86400;
  if (day < 0) day += 86400;  // before 2013 the modulo would go negative
  return static_cast<int>(day / 3600);
}

float GameManager::width() {
  return engine::Engine::current().director().getWinSize().width;
}
float GameManager::height() {
  return engine::Engine::current().director().getWinSize().height;
}
engine::Vec2 GameManager::center() {
  return {width() * 0.5f, height() * 0.5f};
}
float GameManager::marginLeft() {
  return center().x - kPlayFieldHalfWidth;
}
float GameManager::marginRight() {
  return center().x + kPlayFieldHalfWidth;
}

// At a width of 640 and a height of 1136, x runs from 90 to 549 and y from 350 to 765. The height
// must be above 720 to leave a span to draw from.
engine::Vec2 GameManager::randomPoint() {
  const std::uint32_t r1 = engine::random32();
  const std::uint32_t r2 = engine::random32();
  const auto x = static_cast<int>(marginLeft() + static_cast<float>(r1 % kPlayFieldWidth));
  const auto span = static_cast<std::uint32_t>(static_cast<int>(height()) - kPlayFieldTopInset);
  const auto y = static_cast<int>(r2 % span) + kPlayFieldBottom;
  return {static_cast<float>(x), static_cast<float>(y)};
}

// Frames count from 0 here but from 1 in the file names: character 3, frame 0 is
// "character/character_03_1.png".
std::string GameManager::characterName(int character, int frame) {
  return format2("%scharacter_%2.2d_%d.png", "character/", character, frame + 1);
}

// Ids below 1 stand for the bonus food, which has one picture for all stages. With more than one
// variant a random one from 1 is drawn, so repeated calls can differ; otherwise the number given
// is used as it is.
std::string GameManager::preyImageName(int stage, int foodId, int variants) {
  if (foodId < 1) return "character/character_bonus.png";
  const int v =
      variants > 1 ? static_cast<int>(engine::random32() % static_cast<std::uint32_t>(variants)) + 1
                   : variants;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%stap_%2.2d_%2.2d_%d.png", "character/", stage, foodId, v);
  return buf;
}

// Pages count from 0 over the reached stages only. With stages 1, 2 and 5 reached, page 2 is stage
// 5 and page 3 gives 0, no story.
int GameManager::pageToStory(int page) {
  auto& store = engine::userSettings();
  int open = 0;
  for (int n = 1; n <= SaveKeys::kStages; ++n) {
    if (store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n))) {
      if (++open == page + 1) return n;
    }
  }
  return 0;
}

std::string GameManager::RepraceCharacterName(const std::string& text) {
  static const std::string kPlaceholder = "[name]";
  const std::string name = engine::userSettings().getString(SaveKeys::kCharacterName);
  if (name.empty()) return text;
  std::string out = text;
  std::size_t at = 0;
  while ((at = out.find(kPlaceholder, at)) != std::string::npos) {
    out.replace(at, kPlaceholder.size(), name);
    // Continues behind the inserted name, so a name that itself contains the placeholder is not
    // replaced again without end.
    at += name.size();
  }
  return out;
}
