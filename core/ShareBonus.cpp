/*
 * Sets one flag and not a count, so several shares before the hand-out earn one bonus; a failed
 * flush is only logged.
 */
#include "core/ShareBonus.h"

#include "core/SaveKeys.h"
#include "engine/base/Log.h"
#include "engine/storage/UserSettings.h"

namespace ShareBonus {

void earn() {
  engine::SettingsStore& settings = engine::userSettings();
  settings.setBool(SaveKeys::kBonusPending, true);
  if (!settings.flush()) {
    engine::log(engine::LogLevel::Error, "AppBase", "The bonus earned by a share was not saved");
  }
}

}  // namespace ShareBonus
