// lumetide: the desktop game.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "hosts/desktop/DesktopGame.h"
#include "hosts/desktop/DesktopOptions.h"
#include "hosts/desktop/DesktopShell.h"

// Turns the command line into a running game. When parsing yields no options, its text goes to
// stdout for exit code 0 and to stderr otherwise, and the program ends with that code. Next the
// save folder is chosen, the given one or else the default, and the settings store on it is
// opened; a store held by another game ends the program with 1. The store has to be installed as
// the user settings before runDesktop, which gets a factory for the game object.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const desktop::ParsedCommandLine parsed = desktop::parseCommandLine(args);
  if (!parsed.options) {
    std::fputs(parsed.output.c_str(), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  // The store opens before any window, so a second game on the same save folder leaves at once.
  const std::filesystem::path saveFolder =
      parsed.options->saveDir.empty() ? engine::SettingsStore::defaultSaveFolder(
                                            desktop::kSaveDirVariable, desktop::kSaveFolderName)
                                      : std::filesystem::path(parsed.options->saveDir);
  auto store = std::make_unique<engine::SettingsStore>(saveFolder);
  if (store->heldByAnotherGame()) {
    std::fprintf(stderr,
                 "lumetide: the game is already running with the save folder '%s'; close it "
                 "first (or give this one another --save-dir)\n",
                 saveFolder.string().c_str());
    return 1;
  }
  engine::installUserSettings(std::move(store));
  return desktop::runDesktop(*parsed.options, [](desktop::DesktopContext& context) {
    return std::make_unique<desktop::DesktopGame>(context);
  });
}
