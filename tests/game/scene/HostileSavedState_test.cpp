// A save file with values no play could have written (huge, negative, NaN, infinite, stages
// outside 1 ... 12, times far ahead): the game starts cleanly and plays on sane values.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/Tables.h"
#include "engine/base/Engine.h"
#include "scene/GameScene.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/TestFiles.h"

using testing_support::GameFixture;

namespace {

// Each comparison with NaN is false, so a plain range check written as "too low or too high" lets
// it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
// 315,360,000 seconds, or ten years of 365 days.
constexpr double kDecadeAhead = 10 * 365 * 86400.0;  // added to the clock
// The first food eaten is due after 24 s and the other fourteen slots queue six seconds apart
// behind it: 24 + 84 = 108 s.
constexpr std::int64_t kLongestRespawn = 24 + 6 * 14;
constexpr std::int64_t kLongestRecharge = 3 * 3600;

// One entry to plant in the save, with kind choosing the setter. For kTimeAhead the value is an
// offset, added to the game's clock when it is written, because no game is running yet when the
// cases are built.
struct Saved {
  std::string key;
  enum Kind { kBool, kInt, kDouble, kTimeAhead } kind;
  // A double holds each int exactly, so one field serves all the kinds.
  double value;
};

// One entry with the same value for each number from first to last, both included.
std::vector<Saved> all(const char* prefix, int first, int last, Saved::Kind kind, double value) {
  std::vector<Saved> out;
  for (int n = first; n <= last; ++n) out.push_back({SaveKeys::numbered(prefix, n), kind, value});
  return out;
}

struct Case {
  const char* what;
  std::vector<Saved> saved;
  // Makes the test also post CLOSESELECT at the end, so that the saved answer is acted on.
  bool answerQuestion = false;
};

std::vector<Case> cases() {
  using K = Saved::Kind;
  std::vector<Case> out;
  // 0 and 13 lie just outside the twelve stages; the int limits would overflow in careless
  // arithmetic.
  for (const int stage : {0, 13, -1, kIntMax, kIntMin}) {
    out.push_back({"stage", {{"O7ES", K::kInt, double(stage)}}});
  }
  // Adding one more build to this count would overflow it.
  out.push_back({"main-scene builds", {{"NNNA", K::kInt, double(kIntMax)}}});
  auto branchCounts = all("PREYITEM", 1, 3, K::kInt, kIntMax);
  branchCounts.push_back({"O7ES", K::kInt, 2});  // a stage with branch food
  branchCounts.push_back({"OR12_2", K::kBool, 1});
  out.push_back({"branch counts at the top", branchCounts});
  // 3e38 still fits in a float while 1e300 does not, so both sides of that limit are tried.
  for (const double exp : {kNaN, kInf, -kInf, 1e300, -1e300, 3e38}) {
    out.push_back({"EXP", {{"OUIK", K::kDouble, exp}}});
  }
  // 9.3e18 is just above the largest 64-bit integer, about 9.22e18, so it cannot be converted to
  // whole seconds without a check first.
  for (const double t : {1e300, -1e300, kNaN, kInf, 9.3e18}) {
    out.push_back({"charge times", all("QXCF", 0, 2, K::kDouble, t)});
    out.push_back({"latest charge", {{"QA2W", K::kDouble, t}}});
    out.push_back({"respawn times", all("R8YU_", 0, 14, K::kDouble, t)});
    out.push_back({"latest respawn", {{"RTYI", K::kDouble, t}}});
    out.push_back({"last food born", {{"FOODLASTBORN", K::kDouble, t}}});
    out.push_back({"bonus start", {{"O344", K::kDouble, t}}});
  }
  out.push_back({"charge times a decade ahead", all("QXCF", 0, 2, K::kTimeAhead, kDecadeAhead)});
  out.push_back({"latest charge a decade ahead", {{"QA2W", K::kTimeAhead, kDecadeAhead}}});
  out.push_back({"respawn times a decade ahead", all("R8YU_", 0, 14, K::kTimeAhead, kDecadeAhead)});
  out.push_back({"latest respawn a decade ahead", {{"RTYI", K::kTimeAhead, kDecadeAhead}}});
  out.push_back({"last food born a decade ahead", {{"FOODLASTBORN", K::kTimeAhead, kDecadeAhead}}});
  out.push_back({"bonus start a decade ahead", {{"O344", K::kTimeAhead, kDecadeAhead}}});
  for (const int answer : {0, -1, 13, kIntMax}) {
    out.push_back({"answer stage", {{"O67X", K::kInt, double(answer)}}, true});
  }
  return out;
}

// Shows the first saved value only, which is enough to tell apart cases that share their words.
std::string describe(const Case& c) {
  std::string text = c.what;
  char value[64];
  std::snprintf(value, sizeof value, " = %g", c.saved.front().value);
  return text + value;
}

// GoogleTest finds this by its name and the argument's type, and prints the text in place of the
// raw bytes of a Case.
void PrintTo(const Case& c, std::ostream* os) {
  *os << describe(c);
}

// A test name: the case's words in camel case and its number.
std::string name(const Case& c, std::size_t index) {
  // Test names may hold only letters, digits and underscores, so spaces and hyphens are dropped
  // and the next letter raised. "main-scene builds", the sixth case, becomes MainSceneBuilds_5.
  // The index keeps names unique where several cases have the same words.
  std::string out;
  bool upper = true;
  for (const char* p = c.what; *p; ++p) {
    if (*p == ' ' || *p == '-') {
      upper = true;
      continue;
    }
    out += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
    upper = false;
  }
  return out + "_" + std::to_string(index);
}

// The scene pointer stays null until the test sets it after the restart; the helpers that read it
// must not be called earlier.
struct HostileGame {
  GameFixture game;
  GameScene* scene = nullptr;

  engine::SettingsStore& store() { return game.h().settings(); }
  std::int64_t now() { return game.h().wallClock(); }
  void passSecond() {
    game.h().advanceWallClock(1);
    game.h().advanceFrames(20);
  }
  int goal(int stage) { return Tables::intOf(game.stageRecord(stage), "Exp"); }
  FoodLayer* someVisibleFood() const {
    for (int i = 0; i < FoodLayer::kSlots; ++i) {
      if (scene->food(i)->foodSprite()->isVisible()) return scene->food(i);
    }
    return nullptr;
  }
  // What the screen shows must be something play could show.
  void expectSaneScreen() {
    // A failed ASSERT leaves this helper but not the test that called it. The stage is checked
    // first because goal() looks up its record below.
    ASSERT_GE(scene->stageNo(), 1);
    ASSERT_LE(scene->stageNo(), 12);
    EXPECT_GE(scene->character()->stageNo(), 1);
    EXPECT_LE(scene->character()->stageNo(), 12);
    int exp = -1, max = -1;
    // Text such as "nan/100" would not parse as two whole numbers, so this also catches a value
    // that is not finite.
    ASSERT_EQ(std::sscanf(scene->expLabel()->getString().c_str(), "%d/%d", &exp, &max), 2)
        << scene->expLabel()->getString();
    EXPECT_EQ(max, goal(scene->stageNo()));
    EXPECT_GE(exp, 0);
    EXPECT_LE(exp, max);
    const float percent = scene->expBar()->getPercentage();
    // Written as a positive range check, so NaN fails it.
    EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
    // Full EXP stops all eating, so without an evolution on its way the game would be stuck.
    if (exp == max) {
      EXPECT_TRUE(scene->isEvolutionPending() || scene->popupOpen());
    }
    if (scene->recoveryLabel()->isVisible()) {
      int minutes = -1, seconds = -1;
      std::sscanf(scene->recoveryLabel()->getString().c_str(), "回復まで%d:%d", &minutes, &seconds);
      EXPECT_GE(minutes, 0);
      EXPECT_LE(minutes, kLongestRecharge / 60) << scene->recoveryLabel()->getString();
    }
  }
};

}  // namespace

struct HostileSavedState : ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Values, HostileSavedState, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return name(test.param, test.index); });

// Starts an ordinary game, plants the case's values, restarts so they are loaded, and then checks
// feeding, charges, sharing and, for some cases, the answered question. Each part waits no longer
// than the longest delay real play can cause.
TEST_P(HostileSavedState, IsBroughtIntoItsRangeAndTheGamePlaysOn) {
  {
    const Case& c = GetParam();
    SCOPED_TRACE(describe(c));
    HostileGame g;
    // The opening is passed before the values are planted, so the restart leads straight to the
    // main scene.
    g.game.launchPastOpening();
    const std::int64_t start = g.now();
    for (const Saved& s : c.saved) {
      switch (s.kind) {
        case Saved::kBool:
          g.store().setBool(s.key, s.value != 0);
          break;
        case Saved::kInt:
          // The int cases hold whole numbers within the int range, so the cast loses nothing.
          g.store().setInt(s.key, int(s.value));
          break;
        case Saved::kDouble:
          g.store().setDouble(s.key, s.value);
          break;
        case Saved::kTimeAhead:
          g.store().setDouble(s.key, double(start) + s.value);
          break;
      }
    }
    ASSERT_TRUE(g.store().flush());

    // Capturing begins after the planting, so the error counts cover the restart and the play that
    // follows.
    testing_support::LogCapture log;
    g.game.restart();  // the values come back from the file
    g.scene = g.game.gameScene();
    ASSERT_NE(g.scene, nullptr);
    g.game.h().advanceFrames(2);
    g.expectSaneScreen();
    EXPECT_EQ(log.countAtLeast(engine::LogLevel::Error), 0u) << log.text();

    // Food comes within the longest respawn; one eaten is queued no further ahead than play can.
    bool fed = false;
    // Up to 108 + 8 = 116 s; a saved time further ahead than that must have been brought back.
    for (int s = 0; s < kLongestRespawn + 8 && !fed; ++s) {
      g.passSecond();
      if (g.scene->popupOpen()) break;  // the evolution the full EXP asks for
      if (FoodLayer* food = g.someVisibleFood()) {
        // Counts each offered food as eaten once more, which pushes branch counts already at the
        // top. GetMaxPrey must still name a branch from 1 to 3 afterwards.
        for (const int id : GameManager::sharedInstance().itemIds()) {
          GameManager::sharedInstance().PreyFood(id);
        }
        const engine::Rect box = food->foodSprite()->getWorldBoundingBox();
        g.game.h().tap({box.midX(), box.midY()});
        g.game.h().advanceFrames(40);
        // A refused tap leaves the sprite visible, and the loop tries again a second later.
        fed = !food->foodSprite()->isVisible();
        // At most one spacing behind the latest respawn play can have queued.
        if (fed) {
          EXPECT_LE(food->respawnAt(), g.now() + kLongestRespawn + 6);
        }
      }
    }
    EXPECT_TRUE(fed || g.scene->popupOpen()) << "food appeared and could be eaten";
    const int branch = GameManager::sharedInstance().GetMaxPrey();
    EXPECT_TRUE(branch >= 1 && branch <= 3);
    g.expectSaneScreen();

    // The EXP-up charges, used or not, are all back within the longest recharge.
    if (g.scene->isExpUpReady() && g.scene->isMenuEnabled()) {
      // Skipped while the buttons are off, as a tap would then use no charge.
      g.game.h().tap(g.scene->buttonPosition(GameScene::kExpUp));
      g.game.h().advanceFrames(1);
      for (int j = 0; j < 3; ++j) {
        // NaN stays as it was saved: it reads as ready.
        EXPECT_FALSE(g.store().getDouble(SaveKeys::numbered("QXCF", j)) >
                     double(g.now() + kLongestRecharge));
      }
      g.game.h().advanceSeconds(3);
    }
    // One second past the limit, because a charge whose time is this very second does not count as
    // ready.
    g.game.h().setWallClock(g.now() + kLongestRecharge + 1);
    g.game.h().advanceFrames(1);
    // The third mark shows only when all three charges are ready.
    EXPECT_TRUE(g.game.h().findByTag(GameScene::kChargeMarkTag + 2)->isVisible());
    g.expectSaneScreen();

    // The share button is blocked for at most 900 s after a bonus feeding started.
    bool shared = false;
    // The clock has just jumped three hours, well beyond the 900 s block, so what remains is to
    // meet the ten-second window that comes once a minute. 61 s cover a full turn.
    for (int s = 0; s < 61 && !shared; ++s) {
      g.passSecond();
      shared = g.scene->shareGroup()->isVisible();
    }
    EXPECT_TRUE(shared);

    if (c.answerQuestion) {
      // Closing the question makes the game take up the saved answer, and the stage it stores must
      // lie in 1 to 12 even when the answer did not.
      g.game.h().engine().notificationCenter().post("CLOSESELECT");
      g.game.h().advanceFrames(2);
      const int stage = g.store().getInt("O7ES");
      EXPECT_TRUE(stage >= 1 && stage <= 12) << stage;
    }
    EXPECT_EQ(log.countAtLeast(engine::LogLevel::Error), 0u) << log.text();
  }
}
