/*
 * Checks that game code gets its time and random numbers from sources the harness can set. Wall
 * time moves when advanced by hand and not with frames, pushed dice come out in order, and the
 * system sources are tried separately.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/base/Clock.h"
#include "engine/base/Engine.h"
#include "engine/base/Random.h"
#include "tests/support/GameHarness.h"

using namespace engine;

TEST(ClockAndRandom, TheGameReadsTimeAndDiceThroughTheEngine) {
  testing_support::GameHarness h;
  EXPECT_EQ(wallClockSeconds(), testing_support::GameHarness::kStartTime);
  h.advanceWallClock(90);
  EXPECT_EQ(wallClockSeconds(), testing_support::GameHarness::kStartTime + 90);
  h.advanceFrames(600);
  EXPECT_EQ(wallClockSeconds(), testing_support::GameHarness::kStartTime + 90)
      << "frames do not move the wall clock";

  h.dice().push({7, 0, 4294967295u});
  EXPECT_EQ(random32(), 7u);
  EXPECT_EQ(random32(), 0u);
  EXPECT_EQ(random32(), 4294967295u);
}

TEST(ClockAndRandom, ScriptedDiceAreRepeatableAndSystemSourcesAreLive) {
  ScriptedRandom a(5), b(5);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(), b.next());

  SystemRandom r;
  std::set<std::uint32_t> seen;
  // The set merges equal draws, so more than 60 of 64 leaves room for three chance repeats.
  for (int i = 0; i < 64; ++i) seen.insert(r.next());
  EXPECT_GT(seen.size(), 60u);

  SystemClock clock;
  EXPECT_GT(clock.nowSeconds(), 1'700'000'000);  // after November 2023
}
