#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace desktop {

// Where the game's files are. In the build tree the program finds data/ beside itself; once
// installed (cmake --install, the .deb) it is PREFIX/games/lumetide (or PREFIX/bin/) with its
// content under PREFIX/share/lumetide/ and the coin server beside it. Both are found from the
// program's own folder, so an installation may be moved or unpacked anywhere.
struct InstalledLayout {
  static constexpr const char* kShareFolder = "share/lumetide";
  static constexpr const char* kServerProgram = "lumetide-coin-server";
  static constexpr const char* kServerConfig = "lumetide-coin-server.json";
  static constexpr const char* kStoreKey = "desktop-store-dev-private.pem";

  // The folder that holds Images/ for a program in `programFolder`: data/ beside it, else the
  // installed share folder; none when neither holds Images/.
  static std::optional<std::filesystem::path> dataRoot(const std::filesystem::path& programFolder);
  // True when `dataRoot` is an installed share folder (its server, configuration and store
  // key are then the installed ones).
  static bool isInstalled(const std::filesystem::path& dataRoot);
};

}  // namespace desktop
