#include "engine/storage/UserSettings.h"

namespace engine {
namespace {
std::unique_ptr<SettingsStore>& slot() {
  static std::unique_ptr<SettingsStore> store;
  return store;
}
}  // namespace

SettingsStore& userSettings() {
  auto& s = slot();
  // The host opens the store; without one, settings live in memory for the run.
  if (!s) s = std::make_unique<SettingsStore>(std::filesystem::path());
  return *s;
}

std::unique_ptr<SettingsStore> installUserSettings(std::unique_ptr<SettingsStore> store) {
  std::unique_ptr<SettingsStore> previous = std::move(slot());
  slot() = std::move(store);
  return previous;
}

}  // namespace engine
