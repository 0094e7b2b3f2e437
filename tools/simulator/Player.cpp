/*
 * Plays a life of the game without a person, one second at a time, and measures how long its
 * stages take. playLife builds a Life, whose run() installs the game with a prepared store, then
 * alternates one look at the screen with one second of play until an ending, the stage limit, the
 * time limit or a failed start. It acts by tapping the centres of nodes and reads progress back
 * from the saved settings. The player model decides what is saved beforehand, which food is
 * picked, when charges are spent and when the game is closed. Time spent closed counts in calendar
 * days but not in play time.
 */
#include "tools/simulator/Player.h"

#include <algorithm>
#include <random>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "scene/CharacterLayer.h"
#include "scene/FoodLayer.h"
#include "scene/GameScene.h"
#include "story/EndingLayer.h"
#include "story/EvolutionLayer.h"
#include "story/NarrationLayer.h"
#include "story/SelectLayer.h"
#include "story/StoryLayer.h"
#include "tools/simulator/SimGame.h"

namespace balance {
namespace {

using engine::Vec2;

// Seconds a player spends on one page of a story or a question, and on the evolution popup.
constexpr int kReadSeconds = 6;
constexpr int kPopupSeconds = 3;
// An intermission is watched; one that has not closed by then is skipped.
constexpr int kLongestIntermission = 45;
constexpr int kSecondsPerDay = 24 * 60 * 60;

Vec2 centreOf(const engine::Node& node) {
  const engine::Rect r = node.getWorldBoundingBox();
  return {r.midX(), r.midY()};
}

// Gives the menu's first child, or null for an empty menu, which tapNode() ignores.
const engine::Node* itemOf(const engine::Menu& menu) {
  return menu.getChildren().empty() ? nullptr : menu.getChildren().front().get();
}

// Good for a single run(), since its counters and result are not reset. It keeps references to the
// model and the settings, so both must outlive it.
class Life {
 public:
  // The player's dice are seeded apart from the game's, yet from the same number, so the caller's
  // seed fixes both.
  Life(const PlayerModel& model, std::uint64_t seed, const SimSettings& settings)
      : model_(model),
        settings_(settings),
        game_(settings.dataRoot, seed, settings.frameStep),
        dice_(seed ^ UINT64_C(0xB5AD4ECEDA1CE2A9)) {}

  LifeResult run() {
    const bool installed = game_.install([this](engine::SettingsStore& s) { prepare(s); });
    if (!installed) {
      result_.started = false;
      return result_;
    }
    installedAt_ = game_.wallClock();
    stage_ = std::max(settings_.startStage, 1);
    result_.path.push_back(stage_);
    sessionLeft_ = drawSession();
    // The main scene's first frames run before the player's first look at it.
    game_.play(1);
    ++playSeconds_;
    const int limit = settings_.maxPlayMinutes * 60;
    while (playSeconds_ < limit && !result_.ended) {
      // Fetched anew each second, because closing and restarting the game may replace the scene.
      GameScene* s = game_.scene();
      if (!s) {
        result_.started = false;
        break;
      }
      // Must come before the stop check and act(), which both rely on stage_ being current; the
      // finished stage's time is then recorded even when the run stops here.
      trackStage();
      if (settings_.stopPastStage > 0 && stage_ > settings_.stopPastStage) {
        result_.ended = true;
        break;
      }
      if (act(*s)) break;
      game_.play(1);
      ++playSeconds_;
      // The count keeps falling while a popup is open, so a session due to end runs on until the
      // first second without one. `s` is not used after the restart.
      if (model_.kind == PlayerModel::Kind::Sessions && --sessionLeft_ <= 0 && isPlaying(*s)) {
        closeForAWhile();
      }
    }
    result_.lifeMinutes = playSeconds_ / 60.0;
    result_.calendarDays = static_cast<double>(game_.wallClock() - installedAt_) / kSecondsPerDay;
    return result_;
  }

 private:
  int stageSaved() { return game_.store().getInt(SaveKeys::kStage); }

  void prepare(engine::SettingsStore& s) {
    const int start = settings_.startStage;
    // Makes the save look as if earlier stages were played. For start 3, stages 1 to 3 are marked
    // reached but only the stories of 1 and 2 started.
    if (start > 1) {
      s.setInt(SaveKeys::kStage, start);
      for (int n = 1; n <= start; ++n) {
        s.setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n), true);
        if (n < start) s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, n), true);
      }
      // Sets the charges as if all were used half an hour ago and return hourly: the first is
      // ready in 30 minutes, the second in 90. The latest time equals that of the last slot, so
      // the two keys agree.
      if (model_.kind != PlayerModel::Kind::Charged) {
        const auto usedAt = static_cast<double>(game_.wallClock() - 30 * 60);
        for (int j = 0; j < SaveKeys::kExpUpCharges; ++j) {
          s.setDouble(SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j),
                      usedAt + 3600.0 * (j + 1));
        }
        s.setDouble(SaveKeys::kExpUpLatest, usedAt + 3600.0 * SaveKeys::kExpUpCharges);
      }
    }
    if (model_.kind == PlayerModel::Kind::Reborn || model_.kind == PlayerModel::Kind::Veteran) {
      s.setBool(SaveKeys::kExpDoubled, true);
    }
    if (model_.kind == PlayerModel::Kind::Veteran) {
      for (int n = 1; n <= kStages; ++n) {
        s.setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n), true);
      }
    }
  }

  std::array<int, 3> branchEaten() {
    std::array<int, 3> eaten{};
    for (int p = 1; p <= 3; ++p) {
      eaten[static_cast<std::size_t>(p - 1)] =
          game_.store().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, p));
    }
    return eaten;
  }

  // The saved stage moves on as the evolution effect starts: that is where a stage ends.
  void trackStage() {
    // The branch counts are read again every second, so the result keeps the last reading taken
    // before the stage changed.
    const int stage = stageSaved();
    if (stage == stage_) {
      if (stage_ == 2) result_.stage2Eaten = branchEaten();
      if (stage_ == 6) result_.stage6Eaten = branchEaten();
      return;
    }
    // Must run before stage_ and stageStart_ move on, as it uses both.
    closeStage();
    // Recorded only for a life that began at stage 1 and has not evolved before.
    if (stage_ == 1 && result_.path.size() == 1 && settings_.startStage <= 1)
      result_.firstEvolutionMinutes = playSeconds_ / 60.0;
    stage_ = stage;
    stageStart_ = playSeconds_;
    result_.path.push_back(stage);
  }

  void closeStage() {
    // From second 600 to second 1500 makes 15 minutes. Only a stage change or an ending leads
    // here, so a life cut off by the time limit records no time for the stage it was in.
    result_.stageMinutes[static_cast<std::size_t>(stage_)] = (playSeconds_ - stageStart_) / 60.0;
  }

  static bool isPlaying(GameScene& s) { return !s.popupOpen(); }

  void tapNode(const engine::Node* node) {
    if (node) game_.tap(centreOf(*node));
  }

  // Waits `seconds` on the screen now shown, then says it is time to act on it.
  bool after(int seconds) {
    // One counter serves every screen and grows by one per call, that is per second. With 6
    // seconds it answers false five times and true on the sixth, then starts over.
    if (++onScreen_ < seconds) return false;
    onScreen_ = 0;
    return true;
  }

  // One second of the player's attention; true when the life is over.
  bool act(GameScene& s) {
    EndingLayer* ending = s.endingLayer();
    // Screens are tried in a fixed order and each branch returns, so one second goes to one screen
    // and no food is tapped behind it.
    if (ending->isVisible()) {
      if (ending->isEnding()) {
        // No stage change follows the ending, so the last stage's time is closed here.
        closeStage();
        result_.ended = true;
        result_.ending = endingKey();
        return true;
      }
      NarrationLayer* narration = ending->narrationLayer();
      if (narration->isVisible() && after(kLongestIntermission))
        tapNode(itemOf(*narration->skipMenu()));
      return false;
    }
    if (EvolutionLayer* evolution = s.evolutionLayer(); evolution->isVisible()) {
      // The visibility test comes first so that the wait counts only while the popup shows, not
      // during the effect before it.
      if (evolution->popupLayer()->isVisible() && after(kPopupSeconds)) {
        tapNode(itemOf(*evolution->closeMenu()));
      }
      return false;
    }
    if (SelectLayer* select = s.selectLayer(); select->isVisible()) {
      if (!after(kReadSeconds)) return false;
      // Either answer is equally likely. When neither a question nor an enabled next button is
      // there, nothing is tapped and the reading time starts again.
      if (select->questionGroup()->isVisible()) {
        tapNode(select->answerButton(std::uniform_int_distribution<int>(1, 2)(dice_)));
      } else if (select->nextMenu()->isEnabled()) {
        tapNode(itemOf(*select->nextMenu()));
      }
      return false;
    }
    if (StoryLayer* story = s.storyLayer(); story->isVisible()) {
      if (!after(kReadSeconds)) return false;
      if (story->nextGroup()->isVisible() && !story->nextGroup()->getChildren().empty()) {
        const auto* menu =
            dynamic_cast<const engine::Menu*>(story->nextGroup()->getChildren().front().get());
        if (menu) tapNode(itemOf(*menu));
      } else if (story->closeMenu()->isVisible() && story->closeMenu()->isEnabled()) {
        tapNode(itemOf(*story->closeMenu()));
      }
      return false;
    }
    // No story screen is open, so the next one gets its full reading time.
    onScreen_ = 0;
    if (!isPlaying(s) || !s.isMenuEnabled()) return false;
    if (model_.kind == PlayerModel::Kind::Charged && stage_ == 6 && !rested_ &&
        settings_.startStage < 6) {
      // Set before resting so that the life rests only once, on reaching stage 6 from an earlier
      // start.
      rested_ = true;
      restUntilCharged();
      return false;
    }
    // This player saves the charges through stage 1 and spends them from the next stage on.
    const bool holdsCharges = model_.kind == PlayerModel::Kind::Charged && stage_ == 1;
    if (!holdsCharges && s.isExpUpReady() && s.character()->isPrey()) {
      const double before = game_.store().getDouble(SaveKeys::kExpUpLatest);
      tapNode(itemOf(*s.expUpMenu()));
      // A tap may have no effect; a changed ready time shows that a charge was really used. The
      // second is spent either way.
      if (game_.store().getDouble(SaveKeys::kExpUpLatest) != before) ++result_.expUps;
      return false;
    }
    feed(s);
    return false;
  }

  std::string endingKey() {
    const int stage = stageSaved();
    // Stage 12 has two endings told apart by a saved switch, giving "12-1" or "12-2"; other stages
    // give just their number.
    if (stage != 12) return std::to_string(stage);
    const bool second = game_.store().getBool(SaveKeys::kEnding12Switch);
    return second ? "12-2" : "12-1";
  }

  // The branch of a food in the current stage's list; 0 for ordinary food.
  static int branchOf(int id) {
    // The two lists run in parallel: the parameter at an id's index belongs to that id, and values
    // 1 to 3 name a branch.
    const auto& ids = GameManager::sharedInstance().itemIds();
    const auto& params = GameManager::sharedInstance().itemParams();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id && params[i] >= 1 && params[i] <= 3) return params[i];
    }
    return 0;
  }

  // Tries at most one food a second, picked evenly from those whose centre lies in the field.
  void feed(GameScene& s) {
    if (!s.character()->isPrey()) return;
    const engine::Rect field{GameManager::marginLeft() - 60, 300, 580, 520};
    std::vector<FoodLayer*> shown;
    std::vector<FoodLayer*> favoured;
    for (int i = 0; i < FoodLayer::kSlots; ++i) {
      FoodLayer* slot = s.food(i);
      const engine::Sprite* sprite = slot->foodSprite();
      if (!sprite->isVisible() || !field.containsPoint(centreOf(*sprite))) continue;
      if (model_.kind == PlayerModel::Kind::Favour) {
        // A player steering for one branch leaves the other branches' food alone.
        const int branch = branchOf(slot->itemId());
        // Food of the favoured branch goes into both lists. It is preferred while any is shown;
        // otherwise ordinary food is taken, and other branches' food is never chosen.
        if (branch == model_.branch) favoured.push_back(slot);
        if (branch != 0 && branch != model_.branch) continue;
      }
      shown.push_back(slot);
    }
    const auto& from = favoured.empty() ? shown : favoured;
    if (from.empty()) return;
    FoodLayer* pick = from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(dice_)];
    const float before = game_.store().getFloat(SaveKeys::kExp);
    game_.tap(centreOf(*pick->foodSprite()));
    // Judged by the saved experience, so a tap that did not raise it is no bite.
    if (game_.store().getFloat(SaveKeys::kExp) > before) ++result_.bites;
  }

  // The game closed until every EXP-up charge is ready again.
  void restUntilCharged() {
    std::int64_t latest = 0;
    for (int j = 0; j < SaveKeys::kExpUpCharges; ++j) {
      latest = std::max(latest, static_cast<std::int64_t>(game_.store().getDouble(
                                    SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j))));
    }
    // Waits a minute past the last ready time, and at least a minute: 7200 seconds ahead gives
    // 7260, while a time 500 seconds past gives 60.
    game_.wait(std::max<std::int64_t>(latest - game_.wallClock() + 60, 60));
    if (!game_.restart()) {
      result_.started = false;
      // Pushing the play time to its limit ends the loop in run().
      playSeconds_ = settings_.maxPlayMinutes * 60;
      return;
    }
    ++result_.sessions;
    game_.play(1);
    ++playSeconds_;
  }

  // A few sessions a day: 5 to 10 minutes each, three to five hours apart, a night after the
  // fourth.
  int drawSession() { return std::uniform_int_distribution<int>(5 * 60, 10 * 60)(dice_); }

  void closeForAWhile() {
    ++sessionOfDay_;
    std::int64_t gap = std::uniform_int_distribution<std::int64_t>(3 * 3600, 5 * 3600)(dice_);
    // Three gaps of 3 to 5 hours and a night of 10 add up to 19 to 25 hours, so four sessions fill
    // about a day. The night replaces a gap already drawn, so each closing uses the dice alike.
    if (sessionOfDay_ == 4) {
      gap = 10 * 3600;
      sessionOfDay_ = 0;
    }
    game_.wait(gap);
    if (!game_.restart()) {
      result_.started = false;
      playSeconds_ = settings_.maxPlayMinutes * 60;
      return;
    }
    ++result_.sessions;
    sessionLeft_ = drawSession();
    game_.play(1);
    ++playSeconds_;
  }

  const PlayerModel& model_;
  const SimSettings& settings_;
  SimGame game_;
  std::mt19937_64 dice_;
  LifeResult result_;
  std::int64_t installedAt_ = 0;
  int playSeconds_ = 0;
  int stage_ = 1;
  int stageStart_ = 0;
  int onScreen_ = 0;
  int sessionLeft_ = 0;
  int sessionOfDay_ = 0;
  bool rested_ = false;
};

}  // namespace

// Leaves `out` untouched and returns false for an unknown name. "favour2" has seven characters,
// and its last one gives branch 2; the other kinds carry branch 0.
bool PlayerModel::parse(const std::string& name, PlayerModel& out) {
  if (name == "diligent") {
    out = {name, Kind::Diligent, 0};
  } else if (name == "sessions") {
    out = {name, Kind::Sessions, 0};
  } else if (name == "charged") {
    out = {name, Kind::Charged, 0};
  } else if (name == "reborn") {
    out = {name, Kind::Reborn, 0};
  } else if (name == "veteran") {
    out = {name, Kind::Veteran, 0};
  } else if (name.size() == 7 && name.starts_with("favour") && name[6] >= '1' && name[6] <= '3') {
    out = {name, Kind::Favour, name[6] - '0'};
  } else {
    return false;
  }
  return true;
}

LifeResult playLife(const PlayerModel& model, std::uint64_t seed, const SimSettings& settings) {
  return Life(model, seed, settings).run();
}

}  // namespace balance
