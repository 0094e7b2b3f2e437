#pragma once

#include <memory>

#include "engine/storage/SettingsStore.h"

namespace engine {

// The installation's settings store, as the game reaches it. The platform opens it at start-up
// (in the save folder) and a test harness installs its own in a temporary folder.
SettingsStore& userSettings();
// Installs a store and returns the previous one. Null restores lazy opening of a store in memory.
std::unique_ptr<SettingsStore> installUserSettings(std::unique_ptr<SettingsStore> store);

}  // namespace engine
