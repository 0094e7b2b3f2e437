#include "scene/TimeRecovery.h"

#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "tests/support/GameHarness.h"

using testing_support::GameHarness;

namespace {
struct TimeRecoveryTest : ::testing::Test {
  GameHarness h;
  std::shared_ptr<TimeRecovery> timer = TimeRecovery::create();
  std::vector<int> ticks, events;
  engine::NotificationCenter::Subscription tickSub, eventSub;

  void SetUp() override {
    auto& c = h.engine().notificationCenter();
    tickSub = c.subscribe(
        Notifications::kMovieAdButtonTimer,
        [this](const engine::NotificationObject& o) { ticks.push_back(std::get<int>(o)); });
    eventSub = c.subscribe(
        Notifications::kMovieAdButtonEvent,
        [this](const engine::NotificationObject& o) { events.push_back(std::get<int>(o)); });
    timer->initTimer(
        {10, 0, Notifications::kMovieAdButtonTimer, Notifications::kMovieAdButtonEvent});
  }
  void TearDown() override { GameManager::purgeSharedInstance(); }
  // One wall-clock second and one second of frames.
  void second() {
    h.advanceWallClock(1);
    h.advanceSeconds(1);
  }
};
}  // namespace

TEST_F(TimeRecoveryTest, ReportsMissedPeriodsThenTicksEverySecond) {
  h.settings().setInt(SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10),
                      int(h.wallClock()) - 1250);
  timer->setTimer(600);
  EXPECT_EQ(events, std::vector<int>{2});
  EXPECT_EQ(ticks, std::vector<int>{550});
  second();
  second();
  second();
  EXPECT_EQ(ticks, (std::vector<int>{550, 549, 548, 547}));
  EXPECT_EQ(events, std::vector<int>{2});
  EXPECT_EQ(timer->getRemainSec(), 547);
  EXPECT_EQ(timer->getBackEventSec(), int(h.wallClock()) - 53);
}

TEST_F(TimeRecoveryTest, APeriodEndingPostsOnceAndTheStartTimeIsSaved) {
  timer->saveNowTime();
  EXPECT_EQ(h.settings().getInt(SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10)),
            int(h.wallClock()));
  EXPECT_EQ(h.settings().pendingWriteCount(), 0u);
  timer->setTimer(3);
  for (int i = 0; i < 7; ++i) second();
  EXPECT_EQ(events, (std::vector<int>{1, 1}));  // at 3 s and 6 s

  timer->stopTimer();
  for (int i = 0; i < 5; ++i) second();
  EXPECT_EQ(events.size(), 2u);
  timer->saveBackEventTime();
  EXPECT_EQ(h.settings().getInt(SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10)),
            int(h.wallClock()) - 0)
      << "12 s in: a whole period";
  timer->getEvent();
  EXPECT_EQ(events.back(), 1);
}

TEST_F(TimeRecoveryTest, FreshTimerWithNoSavedStartIsLongDue) {
  timer->setTimer(600);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_GT(events[0], 1000) << "a start of 0 (1970) makes every period since due";
  timer.reset();  // destruction stops the checks
  second();
  EXPECT_EQ(events.size(), 1u);
}
