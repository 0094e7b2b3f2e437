#pragma once

// Saved values brought into the range real play can give them, at the point where they are
// read. A damaged or hostile file (huge, negative, NaN or infinite numbers) and a clock moved by
// years reach the game only as values it could have written itself.

#include <cstdint>
#include <string_view>

namespace engine {
class SettingsStore;
}

namespace SavedValues {

// Far above every stage's EXP goal, and exact as a float and as an int.
inline constexpr float kMaxExp = 1'000'000.0f;

// A stage number: 1 ... 12.
int stage(int stored);
// A counter the game increments: never negative, and one more never overflows.
int count(int stored);
// EXP: 0 ... kMaxExp, NaN as 0.
float exp(float stored);
// Whole seconds of a saved time: NaN and times before 1970 as 0 (ready at once), anything
// beyond what a double holds exactly as that limit.
std::int64_t wholeSeconds(double stored);

// A time that real play never sets more than `maxAhead` seconds after `now`. A later value (a
// clock that was ahead and has been put right, or a hostile file) becomes now + maxAhead, so the
// wait it guards runs out as it could in play. Returns whether `time` changed.
// Inline: every food checks its times each frame.
inline bool bringWithin(std::int64_t& time, std::int64_t now, std::int64_t maxAhead) {
  if (time <= now || time - now <= maxAhead) return false;
  time = now + maxAhead;
  return true;
}

// Reads the time saved under `key` (a double holding whole seconds, or with `timeAtMostInt` an
// int) through `wholeSeconds` and `bringWithin`; a time brought forward is saved back and
// flushed, so the next read and the next start agree with it.
std::int64_t timeAtMost(engine::SettingsStore& store, std::string_view key, std::int64_t now,
                        std::int64_t maxAhead);
std::int64_t timeAtMostInt(engine::SettingsStore& store, std::string_view key, std::int64_t now,
                           std::int64_t maxAhead);

}  // namespace SavedValues
