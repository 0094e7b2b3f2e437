/*
 * Checks how saved numbers are brought back into a usable range as they are read. The first test
 * hands edge and absurd values straight to the range functions. The second goes through the
 * settings store of a game harness: it saves a time, reads it against the wall clock and a longest
 * wait, and looks at whether a corrected time was written back to the store.
 */
#include "core/SavedValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/GameHarness.h"

using testing_support::GameHarness;

namespace {
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(SavedValues, NumbersComeBackInTheirRange) {
  for (const auto& [stored, stage] : {std::pair{kIntMin, 1},
                                      {-1, 1},
                                      {0, 1},
                                      {1, 1},
                                      {7, 7},
                                      {12, 12},
                                      {13, 12},
                                      {kIntMax, 12}}) {
    EXPECT_EQ(SavedValues::stage(stored), stage) << stored;
  }
  // The top is kIntMax - 1, so a count that is read and then raised by one still fits an int.
  for (const auto& [stored, count] :
       {std::pair{kIntMin, 0}, {-1, 0}, {0, 0}, {41, 41}, {kIntMax, kIntMax - 1}}) {
    EXPECT_EQ(SavedValues::count(stored), count) << stored;
  }
  for (const auto& [stored, exp] : {std::pair{float(kNaN), 0.0f},
                                    {-float(kInf), 0.0f},
                                    {-3.5f, 0.0f},
                                    {0.0f, 0.0f},
                                    {2.5f, 2.5f},
                                    {3e38f, SavedValues::kMaxExp},
                                    {float(kInf), SavedValues::kMaxExp}}) {
    EXPECT_EQ(SavedValues::exp(stored), exp) << stored;
  }
  // NaN and anything below zero read as 0. 1e300 and infinity stop at 2^53, up to which a double
  // holds every whole number exactly; converted without a limit, they would not fit the integer
  // type.
  for (const auto& [stored, seconds] : {std::pair{kNaN, std::int64_t{0}},
                                        {-kInf, 0},
                                        {-1e300, 0},
                                        {-1.0, 0},
                                        {0.0, 0},
                                        {1'700'000'000.0, 1'700'000'000},
                                        {4'102'444'800.0, 4'102'444'800},
                                        {1e300, std::int64_t{1} << 53},
                                        {kInf, std::int64_t{1} << 53}}) {
    EXPECT_EQ(SavedValues::wholeSeconds(stored), seconds) << stored;
  }
}

// With a longest wait of 108 s, now + 108 is left alone, while now + 109 reads as now + 108 and is
// saved that way.
TEST(SavedValues, ATimeAheadOfWhatPlayCouldSetIsBroughtToNowPlusItsLongestWait) {
  GameHarness h;
  const std::int64_t now = h.wallClock();
  auto& store = h.settings();
  struct Case {
    double saved;
    std::int64_t read;
    // Only true is checked: a row with false makes no claim about what the store holds afterwards.
    bool savedBack;
  };
  for (const Case c :
       {Case{0.0, 0, false}, Case{double(now - 5), now - 5, false},
        Case{double(now + 108), now + 108, false}, Case{double(now + 109), now + 108, true},
        Case{double(now + 10 * 365 * 86400), now + 108, true}, Case{1e300, now + 108, true},
        Case{kNaN, 0, false}}) {
    SCOPED_TRACE(c.saved);
    store.setDouble("R8YU_3", c.saved);
    // Flushed first, so the row's own write is not pending when the count is checked below.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(SavedValues::timeAtMost(store, "R8YU_3", now, 108), c.read);
    if (c.savedBack) {
      EXPECT_EQ(store.getDouble("R8YU_3"), double(c.read));
      EXPECT_EQ(store.pendingWriteCount(), 0u) << "flushed";
    }
  }

  // A wait of 0 allows no future time: a day ahead becomes now itself.
  store.setInt64("TimeNo10", now + 86400);
  EXPECT_EQ(SavedValues::timeAtMostInt(store, "TimeNo10", now, 0), now);
  EXPECT_EQ(store.getInt64("TimeNo10"), now);
  store.setInt("TimeNo10", kIntMin);
  EXPECT_EQ(SavedValues::timeAtMostInt(store, "TimeNo10", now, 0), 0);
}
