/*
 * Chooses, checks and stores the window's rectangle. Sizes and positions are whole screen points,
 * and a stored rectangle says nothing about the present screens, so it needs isReachable() before
 * use.
 */
#include "hosts/desktop/WindowPlacement.h"

#include <algorithm>
#include <cmath>

#include "engine/storage/SettingsStore.h"

namespace desktop {
namespace {

// How much of the title bar must be on a screen, in points.
constexpr int kGrabWidth = 80;
constexpr int kGrabHeight = 24;
constexpr int kSmallestKept = 64;

}  // namespace

WindowRect defaultWindow(const WindowRect& usable) {
  // A usable height of 1010 gives 858, then a width of 643 and a height of 857.
  int height = static_cast<int>(std::floor(usable.height * kScreenHeightShare));
  int width = height * 3 / 4;
  height = width * 4 / 3;  // exactly 3:4
  // A usable height of 1000 gives 850, under 852, so both sides take their smallest values
  // together.
  if (height < kSmallestDefaultHeight || width < kSmallestDefaultWidth) {
    width = kSmallestDefaultWidth;
    height = kSmallestDefaultHeight;
  }
  return {usable.x + (usable.width - width) / 2, usable.y + (usable.height - height) / 2, width,
          height};
}

bool isReachable(const WindowRect& window, const std::vector<WindowRect>& screens) {
  for (const WindowRect& s : screens) {
    const int left = std::max(window.x, s.x);
    const int right = std::min(window.x + window.width, s.x + s.width);
    const int top = std::max(window.y, s.y);
    const int bottom = std::min(window.y + kGrabHeight, s.y + s.height);
    // The strip's full height but only 80 points of its width must be on one screen: with the
    // screen starting at x 0, a 639-wide window at -500 shows 139 and passes, at -600 shows 39 and
    // fails.
    if (right - left >= kGrabWidth && bottom - top >= kGrabHeight) return true;
  }
  return false;
}

std::optional<WindowRect> savedWindow(engine::SettingsStore& store) {
  const WindowRect window{store.getInt(kWindowXKey, 0), store.getInt(kWindowYKey, 0),
                          store.getInt(kWindowWidthKey, 0), store.getInt(kWindowHeightKey, 0)};
  // Missing keys read as 0, so a first start ends here.
  if (window.width < kSmallestKept || window.height < kSmallestKept) return std::nullopt;
  return window;
}

void saveWindow(engine::SettingsStore& store, const WindowRect& window) {
  store.setInt(kWindowXKey, window.x);
  store.setInt(kWindowYKey, window.y);
  store.setInt(kWindowWidthKey, window.width);
  store.setInt(kWindowHeightKey, window.height);
  // A refused write stays pending (the store says why) and goes with the next flush.
  static_cast<void>(store.flush());
}

}  // namespace desktop
