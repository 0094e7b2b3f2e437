/*
 * Writes a new stage's starting values into user settings, then has the game manager reset its
 * prey count; nothing here flushes the settings.
 */
#include "core/StageReset.h"

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "engine/storage/UserSettings.h"

void StageReset::beginStage(int stage) {
  auto& s = engine::userSettings();
  s.setInt(SaveKeys::kStage, stage);
  s.setFloat(SaveKeys::kExp, 0.0f);
  for (int slot = 0; slot < SaveKeys::kFoodSlots; ++slot) {
    s.setDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, slot), 0.0);
  }
  GameManager::sharedInstance().ResetPreyCount();
}
