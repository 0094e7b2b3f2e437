#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Starts a program with its arguments as separate words, never through a shell, so no text of
// the game or the server can become a command. Returns whether the program started.
using ProcessLauncher = std::function<bool(const std::vector<std::string>& argv)>;

// posix_spawnp with the argv as given; the child is reaped in the background.
bool spawnDetached(const std::vector<std::string>& argv);

// What became of a program started with a watch: kRunning until it ends, then its exit status
// (0: it did what was asked). Shared by the reaper thread and whoever looks.
using ExitWatch = std::shared_ptr<std::atomic<int>>;
inline constexpr int kRunning = -1;
using WatchedLauncher = std::function<ExitWatch(const std::vector<std::string>& argv)>;

// As spawnDetached, with a watch on the child's exit; null when it did not start.
ExitWatch spawnWatched(const std::vector<std::string>& argv);

// The program's path when an executable of that name is on PATH.
std::optional<std::filesystem::path> findOnPath(std::string_view program);

// Whether an address may be handed to the system browser: http or https, nothing that is not
// printable ASCII (no spaces, no line breaks, no shell or option tricks).
bool isOpenableUrl(std::string_view url);

}  // namespace desktop
