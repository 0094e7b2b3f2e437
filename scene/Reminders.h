#pragma once

#include <cstdint>

// The two reminders the main scene keeps pending: a ready EXP-up charge (id 2) and the call to
// come back two days after the player was last here (id 3), kept out of the small hours.
namespace Reminders {

inline constexpr int kExpUpReady = 2;
inline constexpr int kComeBack = 3;
// The come-back reminder is pushed back at most this often while the player stays.
inline constexpr std::int64_t kComeBackRefresh = 180;

// Seconds until the come-back reminder, scheduled in the game clock's `hour` (Japan time): two
// days, or from 02:00 to 06:59 until the 07:00 hour two days later.
int comeBackDelay(int hour);

// Schedules the come-back reminder unless `force` is false and it was scheduled in the last
// kComeBackRefresh seconds; saves when ("N12U").
void updateComeBack(bool force);

// Moves the EXP-up reminder to `seconds` from now.
void scheduleExpUpReady(std::int64_t seconds);

}  // namespace Reminders
