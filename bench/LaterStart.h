// The saved state of a later start whose first story was read and whose opening is done: the
// title waits for a tap, then the main scene feeds.
#pragma once

#include "core/SaveKeys.h"
#include "core/SavedStatePasses.h"
#include "engine/storage/UserSettings.h"

namespace bench {

inline void saveLaterStart() {
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  engine::SettingsStore& s = engine::userSettings();
  s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1), true);
  s.setInt(SaveKeys::kMainSceneCount, 1);
  s.setInt(SaveKeys::kOpeningFlags, 0);
  s.setString(SaveKeys::kCharacterName, "ルメ");
  (void)s.flush();
}

}  // namespace bench
