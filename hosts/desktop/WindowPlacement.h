#pragma once

#include <optional>
#include <vector>

namespace engine {
class SettingsStore;
}

namespace desktop {

// A window's place and size in screen points.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

// The smallest window the game opens by itself (a window given on the command line may be
// smaller), and the share of the screen's height a new window takes.
inline constexpr int kSmallestDefaultWidth = 639;
inline constexpr int kSmallestDefaultHeight = 852;
inline constexpr double kScreenHeightShare = 0.85;

// A first start's window on a screen whose usable area is `usable`: the largest 3:4 window
// within 85 % of its height, never below 639 x 852, centred on it.
WindowRect defaultWindow(const WindowRect& usable);

// Whether enough of a window lies on one of the screens for a player to grab it: its top strip
// (the title bar) at least partly on a screen.
bool isReachable(const WindowRect& window, const std::vector<WindowRect>& screens);

// The window as the last run left it, kept in the settings store beside the game's own keys.
inline constexpr const char* kWindowXKey = "desktop.window.x";
inline constexpr const char* kWindowYKey = "desktop.window.y";
inline constexpr const char* kWindowWidthKey = "desktop.window.width";
inline constexpr const char* kWindowHeightKey = "desktop.window.height";
std::optional<WindowRect> savedWindow(engine::SettingsStore& store);
void saveWindow(engine::SettingsStore& store, const WindowRect& window);

}  // namespace desktop
