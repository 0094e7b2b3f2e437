/*
 * Works out when two local notifications fire and replaces the pending one under each fixed id.
 * The come-back path takes its delay from comeBackDelay, picks a random text and saves the current
 * time, which later calls read back as a throttle; the EXP-up path reschedules on each call.
 */
#include "scene/Reminders.h"

#include <cstdint>
#include <string>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/Tables.h"
#include "engine/base/Engine.h"
#include "engine/storage/UserSettings.h"
#include "scene/LocalNotification.h"

namespace Reminders {
namespace {

constexpr int kHourSeconds = 3600;
constexpr int kTwoDays = 48 * kHourSeconds;
constexpr int kSmallHoursFrom = 2;
constexpr int kSmallHoursTo = 6;
// 07:00 two days on, counted from midnight of the day the reminder is scheduled.
constexpr int kMorningTwoDaysOn = 55;

}  // namespace

// Whole hours alone count, so the minutes carry over: hour 2 gives 53 hours and hour 6 gives 49,
// both landing in the 07:00 hour, while hour 1 or 7 gets the plain 48.
int comeBackDelay(int hour) {
  if (hour >= kSmallHoursFrom && hour <= kSmallHoursTo) {
    return (kMorningTwoDaysOn - hour) * kHourSeconds;
  }
  return kTwoDays;
}

void updateComeBack(bool force) {
  auto& store = engine::userSettings();
  const std::int64_t now = GameManager::now();
  if (!force) {
    // A time ahead of the clock (put back, or a hostile file) must not hold the reminder off.
    const std::int64_t last =
        SavedValues::timeAtMost(store, SaveKeys::kComeBackReminderTime, now, 0);
    // At exactly 180 seconds the call still returns; at 181 it reschedules.
    if (last + kComeBackRefresh >= now) return;
  }
  const int delay = comeBackDelay(GameManager::hour());
  LocalNotification::cancel(kComeBack);
  const engine::PlistValue words = Tables::loadWordTable();
  const engine::PlistValue* texts = words.find("Push3s");
  // An empty array would make the modulo below divide by zero. Without texts the old reminder is
  // still cancelled and the time still saved.
  if (texts && texts->isArray() && !texts->asArray().empty()) {
    const auto& all = texts->asArray();
    const auto pick = static_cast<std::size_t>(engine::random32() % all.size());
    LocalNotification::show(all[pick].asString(), delay, kComeBack);
  }
  store.setDouble(SaveKeys::kComeBackReminderTime, static_cast<double>(now));
  (void)store.flush();
}

void scheduleExpUpReady(std::int64_t seconds) {
  LocalNotification::cancel(kExpUpReady);
  const std::string text =
      GameManager::RepraceCharacterName(Tables::textOf(Tables::loadWordTable(), "Push1"));
  LocalNotification::show(text, static_cast<int>(seconds), kExpUpReady);
}

}  // namespace Reminders
