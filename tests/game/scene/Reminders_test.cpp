// The reminders the main scene keeps pending with the host: the come-back reminder, moved out of
// the small hours of Japan time, and the EXP-up reminder after each use of a charge.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Tables.h"
#include "scene/Reminders.h"
#include "tests/game/story/StoryTestSupport.h"

namespace {

using story_test::StoryGame;

// 2023-11-15 00:00 in Japan (UTC+9).
constexpr std::int64_t kJapanMidnight = 1'699'974'000;
constexpr std::int64_t kHour = 3600;

std::int64_t japanTime(int h, int m, int s) {
  return kJapanMidnight + h * kHour + m * 60 + s;
}

class RemindersTest : public ::testing::Test, protected StoryGame {
 protected:
  // What the host holds after every show and cancel so far: text and delay by id. Fails when a
  // show finds one of its id still pending (the host would hold two).
  std::map<int, std::pair<std::string, int>> pendingAtHost() {
    std::map<int, std::pair<std::string, int>> pending;
    for (const auto& call : host->calls()) {
      if (call.method == "cancelLocalNotification") pending.erase(call.integer(0));
      if (call.method != "showLocalNotification") continue;
      EXPECT_EQ(pending.count(call.integer(2)), 0u) << "scheduled without cancelling the last";
      pending[call.integer(2)] = {call.text(0), call.integer(1)};
    }
    return pending;
  }
  std::size_t comeBackSchedules() {
    std::size_t n = 0;
    for (const auto* call : host->callsTo("showLocalNotification")) {
      if (call->integer(2) == Reminders::kComeBack) ++n;
    }
    return n;
  }
  std::vector<std::string> comeBackTexts() {
    std::vector<std::string> texts;
    const engine::PlistValue words = Tables::loadWordTable();
    for (const auto& v : words.find("Push3s")->asArray()) texts.push_back(v.asString());
    return texts;
  }
};

TEST_F(RemindersTest, TheComeBackReminderLeavesTheSmallHoursForSevenTwoDaysOn) {
  struct Case {
    int h, m, s;
    int delayHours;
  };
  const std::vector<Case> cases = {
      {23, 59, 59, 48}, {0, 0, 0, 48}, {1, 59, 59, 48}, {2, 0, 0, 53},  {3, 20, 15, 52},
      {6, 59, 59, 49},  {7, 0, 0, 48}, {7, 0, 1, 48},   {12, 0, 0, 48},
  };
  h().setWallClock(japanTime(12, 0, 0));
  startAt(3, true, false);
  const auto texts = comeBackTexts();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s);
    const std::int64_t now = japanTime(c.h, c.m, c.s);
    h().setWallClock(now);
    ASSERT_EQ(GameManager::hour(), c.h);
    scene()->updateNotificationStart(true);
    const auto pending = pendingAtHost();
    ASSERT_EQ(pending.count(Reminders::kComeBack), 1u);
    const auto& [text, delay] = pending.at(Reminders::kComeBack);
    EXPECT_EQ(delay, c.delayHours * kHour);
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    EXPECT_EQ(text.find("[name]"), std::string::npos);
    EXPECT_EQ(store().getDouble(SaveKeys::kComeBackReminderTime), double(now));
    if (c.delayHours != 48) {
      // The same minutes and seconds, in the 07:00 hour two days on.
      const std::int64_t at = now + delay;
      EXPECT_EQ(at - kJapanMidnight, 2 * 24 * kHour + 7 * kHour + c.m * 60 + c.s);
    }
  }
}

TEST_F(RemindersTest, ThePlayerInTheMainScenePushesItBackEveryThreeMinutesWithOnePending) {
  h().setWallClock(japanTime(20, 0, 0));
  startAt(3, true, false);
  EXPECT_EQ(comeBackSchedules(), 1u) << "building the scene schedules it";
  for (int s = 1; s <= 180; ++s) {
    h().advanceWallClock(1);
    frames(1);
  }
  EXPECT_EQ(comeBackSchedules(), 1u) << "not again within 180 s";
  h().advanceWallClock(1);
  frames(1);
  EXPECT_EQ(comeBackSchedules(), 2u);
  frames(30);
  EXPECT_EQ(comeBackSchedules(), 2u);
  EXPECT_EQ(pendingAtHost().count(Reminders::kComeBack), 1u);

  // A new main scene a second later schedules it again all the same.
  h().advanceWallClock(1);
  game.restart();
  EXPECT_EQ(comeBackSchedules(), 3u);
  EXPECT_EQ(pendingAtHost().count(Reminders::kComeBack), 1u);
}

TEST_F(RemindersTest, AClockPutBackDoesNotHoldTheComeBackReminderOff) {
  h().setWallClock(japanTime(20, 0, 0));
  store().setDouble(SaveKeys::kComeBackReminderTime, double(japanTime(20, 0, 0) + 30 * 86400));
  startAt(3, true, false);
  const std::size_t built = comeBackSchedules();
  for (int s = 0; s < 200; ++s) {
    h().advanceWallClock(1);
    frames(1);
  }
  EXPECT_EQ(comeBackSchedules(), built + 1);
}

TEST_F(RemindersTest, EachUseOfAnExpUpChargeMovesItsReminderToThatChargesReadyTime) {
  h().setWallClock(japanTime(10, 0, 0));
  startAt(3, true, false);
  frames(1);
  h().tap(scene()->buttonPosition(GameScene::kExpUp));
  auto pending = pendingAtHost();
  ASSERT_EQ(pending.count(Reminders::kExpUpReady), 1u);
  EXPECT_EQ(pending.at(Reminders::kExpUpReady).second, 1 * kHour) << "11:00";
  const std::string expected =
      GameManager::RepraceCharacterName(Tables::textOf(Tables::loadWordTable(), "Push1"));
  EXPECT_EQ(pending.at(Reminders::kExpUpReady).first, expected);
  EXPECT_NE(expected.find(story_test::kName), std::string::npos);

  // Back to feeding once the big bite is eaten, then the second charge half an hour on.
  ASSERT_GE(until([&] { return scene()->isMenuEnabled(); }, 10 * story_test::kFramesPerSecond), 0);
  h().setWallClock(japanTime(10, 30, 0));
  frames(1);
  h().tap(scene()->buttonPosition(GameScene::kExpUp));
  pending = pendingAtHost();
  ASSERT_EQ(pending.count(Reminders::kExpUpReady), 1u);
  EXPECT_EQ(pending.at(Reminders::kExpUpReady).second, 90 * 60) << "12:00";
}

TEST(ComeBackDelay, IsTwoDaysOutsideTwoToSevenInTheMorning) {
  for (int h = 0; h < 24; ++h) {
    SCOPED_TRACE(h);
    const int expected = (h >= 2 && h <= 6) ? (55 - h) * 3600 : 48 * 3600;
    EXPECT_EQ(Reminders::comeBackDelay(h), expected);
  }
}

}  // namespace
