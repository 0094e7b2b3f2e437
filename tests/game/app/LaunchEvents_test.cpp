// The events a start tracks: the first launch once per installation, decided at the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/game/support/GameFixture.h"
#include "tests/game/support/ScriptedTapjoy.h"

namespace {

TEST(LaunchEvents, OnlyTheFirstStartOfAnInstallationTracksTheFirstLaunch) {
  testing_support::GameFixture game;
  testing_support::ScriptedTapjoyFixture tapjoy;
  const auto firstLaunches = [&] {
    const auto& events = tapjoy.sdk().trackedEvents();
    return std::count(events.begin(), events.end(), std::string("初回起動"));
  };
  game.launchToTitle();
  game.h().advanceFrames(2);
  EXPECT_EQ(firstLaunches(), 1);
  game.restartToTitle();
  game.h().advanceFrames(2);
  EXPECT_EQ(firstLaunches(), 1) << "a later start is no first launch";
}

}  // namespace
