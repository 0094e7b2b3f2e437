#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

inline constexpr const char* kVersion = "0.1.0";
// The names the engine is given: the variable naming the save folder, the save folder's name
// under the user's data folder, the window's title.
inline constexpr const char* kSaveDirVariable = "LUMETIDE_SAVE_DIR";
inline constexpr const char* kSaveFolderName = "lumetide";
inline constexpr const char* kWindowTitle = "Lumetide";

// What `lumetide` was asked to do.
struct DesktopOptions {
  std::string dataDir;  // empty: the "data" folder beside the executable
  std::string saveDir;  // empty: $LUMETIDE_SAVE_DIR, else the user's data folder
  // Screen points. Unless given (--window), a window opens where and as large as the last run
  // left it, else as large as suits the screen (see WindowPlacement).
  int windowWidth = 639;
  int windowHeight = 852;
  bool windowGiven = false;
  bool headless = false;     // no window, no audio device
  std::uint64_t frames = 0;  // 0: until the window closes
  std::string screenshot;    // empty: none
  bool mute = false;
  std::string renderer = "auto";  // auto, gpu or software
  std::string hostDemo;           // a host dialog to open over the game at start, for screenshots
  std::string server;             // empty: the coin server address the game was built with
  std::string storeKey;           // empty: the store's development signing key
  // The store closes the game right after it has charged, before the game hears of it.
  bool interruptPurchase = false;
  bool tapjoyOffline = false;  // every Tapjoy connection fails
  bool noVideo = false;        // the advertising network never has a rewarded video
};

// The outcome of reading the command line: options to run with, or a text to print and an
// exit code (help, version, or a usage error).
struct ParsedCommandLine {
  std::optional<DesktopOptions> options;
  int exitCode = 0;
  std::string output;  // for stdout when exitCode is 0, stderr otherwise
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);
std::string usageText();

}  // namespace desktop
