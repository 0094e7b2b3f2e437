/*
 * Finds the game's files by probing the disk: a folder is the data root once it holds Images, and
 * an installed one once the server's configuration lies in it.
 */
#include "hosts/desktop/InstalledLayout.h"

#include <system_error>

namespace desktop {
namespace {

bool holdsImages(const std::filesystem::path& folder) {
  // With an error_code, a missing or unreadable folder gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(folder / "Images", ec);
}

}  // namespace

std::optional<std::filesystem::path> InstalledLayout::dataRoot(
    const std::filesystem::path& programFolder) {
  const std::filesystem::path beside = programFolder / "data";
  if (holdsImages(beside)) return beside;
  const std::filesystem::path installed = programFolder.parent_path() / kShareFolder;
  if (holdsImages(installed)) return installed;
  return std::nullopt;
}

bool InstalledLayout::isInstalled(const std::filesystem::path& dataRoot) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dataRoot / kServerConfig, ec);
}

}  // namespace desktop
