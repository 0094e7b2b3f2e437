// The main scene on wall clocks that real phones have: past 2038, run ahead and put right,
// set back by years.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "scene/GameScene.h"
#include "tests/game/support/GameFixture.h"

using testing_support::GameFixture;

namespace {

constexpr std::int64_t kLastInt32Second = 2'147'483'647;  // 2038-01-19 03:14:07 UTC
constexpr std::int64_t kYear = 365 * 86400;
// The longest any wait lasts in play: a respawn queued behind fourteen others, and the third
// EXP-up charge used right after the other two.
constexpr std::int64_t kLongestRespawn = 24 + 6 * 14;
constexpr std::int64_t kLongestRecharge = 3 * 3600;

struct ClockGame {
  GameFixture game;
  // Points into the running game. A restart builds another scene, so startAt() and restart() both
  // fetch it again.
  GameScene* scene = nullptr;

  engine::SettingsStore& store() { return game.h().settings(); }
  std::int64_t now() { return game.h().wallClock(); }
  void startAt(std::int64_t at) {
    game.h().setWallClock(at);
    game.launchPastOpening();
    scene = game.gameScene();
    ASSERT_NE(scene, nullptr);
    game.h().advanceFrames(2);
  }
  void restart() {
    game.restart();
    scene = game.gameScene();
    ASSERT_NE(scene, nullptr);
    game.h().advanceFrames(2);
  }
  // Moves both clocks together, with sixty frames for the second. The other helpers run frames
  // only, so the wall clock stands still during them.
  void passSecond() {
    game.h().advanceWallClock(1);
    game.h().advanceFrames(60);
  }
  void passSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) passSecond();
  }
  std::set<int> visibleSlots() const {
    std::set<int> slots;
    for (int i = 0; i < FoodLayer::kSlots; ++i) {
      if (scene->food(i)->foodSprite()->isVisible()) slots.insert(i);
    }
    return slots;
  }
  // Taps every food on screen, one bite after another.
  std::set<int> eatEverything() {
    // Works from the slots visible at the start. An earlier tap may have hidden a later food, so
    // each is looked at again before its tap, and a slot counts as eaten only if its own tap hid
    // the sprite.
    std::set<int> eaten;
    for (int slot : visibleSlots()) {
      auto* sprite = scene->food(slot)->foodSprite();
      if (!sprite->isVisible()) continue;
      const engine::Rect box = sprite->getWorldBoundingBox();
      game.h().tap({box.midX(), box.midY()});
      if (!sprite->isVisible()) eaten.insert(slot);
      // Frames alone let the bite finish, so all the bites fall in the same wall-clock second and
      // their respawns queue up.
      game.h().advanceFrames(40);
    }
    return eaten;
  }
  void useExpUp() {
    game.h().tap(scene->buttonPosition(GameScene::kExpUp));
    game.h().advanceSeconds(3);  // the feeding runs on frame time
  }
  // The minutes of the recharge countdown, or -1 while it is hidden.
  int countdownMinutes() const {
    if (!scene->recoveryLabel()->isVisible()) return -1;
    // Text that does not match the pattern leaves minutes at -1, the same answer as a hidden
    // label.
    int minutes = -1, seconds = -1;
    std::sscanf(scene->recoveryLabel()->getString().c_str(), "回復まで%d:%d", &minutes, &seconds);
    return minutes;
  }
  double charge(int j) { return store().getDouble(SaveKeys::numbered("QXCF", j)); }
};

}  // namespace

struct WallClockFrom : ::testing::TestWithParam<std::int64_t> {};

// The first start crosses the 32-bit limit in the middle of the test, the second begins just
// beyond it, and the third is far past it.
INSTANTIATE_TEST_SUITE_P(EndOf32BitTime, WallClockFrom,
                         ::testing::Values(kLastInt32Second - 20, kLastInt32Second + 1,
                                           std::int64_t{4'102'444'800} /* 2100 */));

TEST_P(WallClockFrom, AStartFeedsAndRechargesAsEver) {
  {
    const std::int64_t start = GetParam();
    ClockGame g;
    g.startAt(start);
    g.passSeconds(9);
    EXPECT_EQ(g.visibleSlots(), (std::set<int>{0, 1, 2})) << "one food every four seconds";
    EXPECT_TRUE(g.scene->isExpUpReady());
    EXPECT_EQ(g.countdownMinutes(), -1);

    // useExpUp() leaves the wall clock alone, so this reading is still the moment of use when the
    // saved times are compared, and the countdown still shows the full hour.
    const std::int64_t usedAt = g.now();
    g.useExpUp();
    EXPECT_EQ(g.charge(0), double(usedAt + 3600));
    EXPECT_EQ(g.store().getDouble("QA2W"), double(usedAt + 3600));
    EXPECT_EQ(g.scene->recoveryLabel()->getString(), "回復まで60:00");

    const std::set<int> eaten = g.eatEverything();
    ASSERT_FALSE(eaten.empty());
    int queued = 0;  // bitten in one wall-clock second: six seconds apart
    // The set runs in ascending slot order, which is also the order of the taps, so the expected
    // waits are 24 s, 30 s, 36 s and so on.
    for (int slot : eaten) {
      EXPECT_EQ(g.store().getDouble(SaveKeys::numbered("R8YU_", slot)),
                double(g.now() + 24 + 6 * queued++));
    }
    g.passSeconds(41);
    EXPECT_TRUE(g.scene->shareWindowShown()) << "fifty seconds after the scene was built";
    EXPECT_GT(g.visibleSlots().size(), 3u) << "food keeps coming";

    // The clock jumps to one second past the recharge, and a single frame has to be enough for the
    // scene to show it.
    g.game.h().setWallClock(usedAt + 3601);
    g.game.h().advanceFrames(1);
    EXPECT_TRUE(g.game.h().findByTag(GameScene::kChargeMarkTag + 2)->isVisible())
        << "all three charges ready again";
  }
}

constexpr std::int64_t T = testing_support::GameHarness::kStartTime;

// One run has three clock readings: the game starts at startAt, food is eaten and charges are used
// at playAt, and thenAt is what the clock says afterwards. Times saved at playAt can therefore lie
// far ahead of thenAt.
struct ClockChange {
  // Also the test's name in GoogleTest, so it must be unique and made of letters and digits.
  const char* name;
  std::int64_t startAt, playAt, thenAt;
  bool restartAfter;
};

// GoogleTest finds this by its name and prints the case readably instead of as raw bytes.
void PrintTo(const ClockChange& c, std::ostream* os) {
  *os << c.name;
}

struct WallClockChange : ::testing::TestWithParam<ClockChange> {};

INSTANTIATE_TEST_SUITE_P(
    PutRightOrSetBack, WallClockChange,
    ::testing::Values(ClockChange{"AheadAYearPutRightWhilePlaying", T, T + kYear, T + 60, false},
                      ClockChange{"AheadAYearPutRightWhileClosed", T, T + kYear, T + 60, true},
                      ClockChange{"SetBackFiveYearsWhilePlaying", T, T, T - 5 * kYear, false},
                      ClockChange{"SetBackFiveYearsWhileClosed", T, T, T - 5 * kYear, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_P(WallClockChange, HoldsNoTimerLongerThanPlayCould) {
  {
    const ClockChange& c = GetParam();
    ClockGame g;
    g.startAt(c.startAt);
    // Thirteen seconds bring out enough food for the three bites required below.
    g.passSeconds(13);
    g.game.h().setWallClock(c.playAt);
    g.game.h().advanceFrames(1);
    const std::set<int> eaten = g.eatEverything();
    ASSERT_GE(eaten.size(), 3u);
    // The wall clock does not move between the uses, so no charge can come back before the third
    // is spent.
    for (int use = 0; use < 3; ++use) g.useExpUp();
    ASSERT_FALSE(g.scene->isExpUpReady());

    g.game.h().setWallClock(c.thenAt);
    if (c.restartAfter) {
      g.restart();
    } else {
      // A scene that keeps running gets one frame to notice the changed clock. After a restart the
      // launch has to do it.
      g.game.h().advanceFrames(1);
    }
    const std::int64_t now = g.now();
    // With the clock put right from a year ahead, an uncorrected charge would still be about a
    // year away. The limit is 10800 s from the new now.
    for (int j = 0; j < 3; ++j) EXPECT_LE(g.charge(j), double(now + kLongestRecharge)) << j;
    EXPECT_FALSE(g.scene->isExpUpReady()) << "spent charges stay spent";
    EXPECT_GE(g.countdownMinutes(), 1);
    EXPECT_LE(g.countdownMinutes(), kLongestRecharge / 60);
    for (int slot : eaten) EXPECT_LE(g.scene->food(slot)->respawnAt(), now + kLongestRespawn);

    std::set<int> back;
    bool shareShown = false;
    // The longest respawn is 108 s, and four more seconds for each slot leave room for the other
    // food that arrives in between.
    for (int s = 0; s < kLongestRespawn + 4 * FoodLayer::kSlots && back != eaten; ++s) {
      g.passSecond();
      for (int slot : g.visibleSlots()) {
        // Only eaten slots are noted, because new food in other slots would keep back from ever
        // equalling eaten.
        if (eaten.count(slot)) back.insert(slot);
      }
      shareShown = shareShown || g.scene->shareWindowShown();
    }
    for (int slot : eaten) EXPECT_TRUE(back.count(slot)) << "slot " << slot << " came back";
    EXPECT_TRUE(shareShown);

    // Counted from now, which was read before the loop, so the seconds spent waiting for food do
    // not lengthen the recharge limit.
    g.game.h().setWallClock(now + kLongestRecharge + 1);
    g.game.h().advanceFrames(1);
    EXPECT_TRUE(g.game.h().findByTag(GameScene::kChargeMarkTag + 2)->isVisible())
        << "all three charges ready again";
  }
}
