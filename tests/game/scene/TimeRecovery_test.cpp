/*
 * Drives the timer with a wall clock and frames that move separately: the timer checks on frames
 * but measures on the clock. A test puts a start time in the settings, by hand or with
 * saveNowTime(), and then calls setTimer() with a period in seconds. From there two notification
 * streams tell the result, seconds left in ticks and numbers of finished periods in events. The
 * cases cover missed periods, stopping, times past 32 bits and starts that lie ahead of the clock.
 */
#include "scene/TimeRecovery.h"

#include <gtest/gtest.h>

#include <limits>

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
    // The 10 is the number in the timer's save key, so the tests must read and write that same
    // key.
    timer->initTimer(
        {10, 0, Notifications::kMovieAdButtonTimer, Notifications::kMovieAdButtonEvent});
  }
  void TearDown() override { GameManager::purgeSharedInstance(); }
  // One wall-clock second and one second of frames.
  void second() {
    // The clock moves first, so the check that runs during the frames already sees the new second.
    h.advanceWallClock(1);
    h.advanceSeconds(1);
  }
};
}  // namespace

TEST_F(TimeRecoveryTest, ReportsMissedPeriodsThenTicksEverySecond) {
  // 1250 s is two periods of 600 s and 50 s of a third, hence one event carrying 2 and 550 s left.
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
  // The current period began 50 s before setTimer(), and three more seconds have passed since.
  EXPECT_EQ(timer->getBackEventSec(), int(h.wallClock()) - 53);
}

TEST_F(TimeRecoveryTest, APeriodEndingPostsOnceAndTheStartTimeIsSaved) {
  timer->saveNowTime();
  EXPECT_EQ(h.settings().getInt(SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10)),
            int(h.wallClock()));
  // saveNowTime() leaves nothing queued, so the start time survives the game being closed right
  // after.
  EXPECT_EQ(h.settings().pendingWriteCount(), 0u);
  timer->setTimer(3);
  for (int i = 0; i < 7; ++i) second();
  EXPECT_EQ(events, (std::vector<int>{1, 1}));  // at 3 s and 6 s

  timer->stopTimer();
  for (int i = 0; i < 5; ++i) second();
  EXPECT_EQ(events.size(), 2u);
  // The period boundary is worked out from the clock, even with the timer stopped: 12 s is four
  // periods of 3 s with no remainder, so the saved start equals now.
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
  // A thousand periods of 600 s end within a week of 1970, so a present-day clock is far beyond
  // the bound.
  EXPECT_GT(events[0], 1000) << "a start of 0 (1970) makes every period since due";
  // The subscriptions belong to the fixture and stay live, so a check that outlived the timer
  // would still be recorded.
  timer.reset();  // destruction stops the checks
  second();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(TimeRecoveryTest, KeepsWholeSecondsAcrossTheEndOf32BitTime) {
  constexpr std::int64_t kLastInt32Second = 2'147'483'647;
  h.setWallClock(kLastInt32Second - 5);
  timer->saveNowTime();
  EXPECT_EQ(h.settings().getDouble("TimeNo10"), double(kLastInt32Second - 5));
  timer->setTimer(600);
  // Ten seconds carry the clock from five before the last 32-bit second to five after it, inside
  // one period.
  for (int i = 0; i < 10; ++i) second();
  EXPECT_EQ(ticks.back(), 590);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(timer->getBackEventSec(), kLastInt32Second - 5);

  h.setWallClock(kLastInt32Second + 1'000'000);
  timer->saveNowTime();
  // Reading back through a reopened store shows that the large value survives being written out,
  // not just held in memory.
  h.reopenSettings();
  EXPECT_EQ(h.settings().getInt64("TimeNo10"), kLastInt32Second + 1'000'000) << "in the file";
  timer->setTimer(600);
  EXPECT_EQ(timer->startTime(), kLastInt32Second + 1'000'000);
  for (int i = 0; i < 600; ++i) second();
  EXPECT_EQ(events, std::vector<int>{1});
}

TEST_F(TimeRecoveryTest, AStartAheadOfTheClockWaitsNoLongerThanOnePeriod) {
  constexpr std::int64_t kYear = 365 * 86400;
  struct Case {
    const char* what;
    std::int64_t savedAhead;  // how far the saved start lies ahead of the clock
    bool setBackWhileRunning;
  };
  for (const Case c : {Case{"saved a year ahead", kYear, false},
                       Case{"saved one second past a period ahead", 601, false},
                       Case{"the clock set back five years while it runs", 0, true}}) {
    SCOPED_TRACE(c.what);
    events.clear();
    ticks.clear();
    const std::int64_t t = h.wallClock();
    h.settings().setInt("TimeNo10", int(t + c.savedAhead));
    timer->setTimer(600);
    if (c.setBackWhileRunning) {
      // The start was saved at t, so moving the clock back leaves it five years ahead of a timer
      // that is already running.
      h.setWallClock(t - 5 * kYear);
      h.advanceSeconds(1);
    }
    const std::int64_t from = h.wallClock();
    EXPECT_TRUE(events.empty());
    for (int tick : ticks) {
      EXPECT_GE(tick, 1);
      EXPECT_LE(tick, 600);
    }
    // The jump lands exactly one period after the clock reading in from, and the frames then give
    // the timer its check. Exactly one event means the future start was treated as no later than
    // that reading.
    h.setWallClock(from + 600);
    h.advanceSeconds(1);
    EXPECT_EQ(events, std::vector<int>{1}) << "the cool-down ends one period after now";
    // The cases share one timer and one clock, so both are put back before the next case.
    timer->stopTimer();
    h.setWallClock(t);
  }
}

TEST_F(TimeRecoveryTest, AHostileSavedStartCountsWithoutOverflow) {
  // The lowest int makes the elapsed time larger than 32 bits can hold, and the highest lies ahead
  // of a clock before 2038.
  for (const int saved : {std::numeric_limits<int>::min(), -1, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(saved);
    events.clear();
    h.settings().setInt("TimeNo10", saved);
    timer->setTimer(600);
    EXPECT_GE(timer->getRemainSec(), 1);
    EXPECT_LE(timer->getRemainSec(), 600);
    EXPECT_LE(timer->getBackEventSec(), h.wallClock());
    h.setWallClock(h.wallClock() + 600);
    h.advanceSeconds(1);
    ASSERT_FALSE(events.empty()) << "due one period from now at the latest";
    // Elapsed time that wrapped round would show here as a zero or negative count.
    for (int n : events) EXPECT_GE(n, 1);
    timer->stopTimer();
  }
}
