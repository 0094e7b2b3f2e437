/*
 * Checks where the desktop host opens its window: the size and place of a first window, whether a
 * remembered one can still be reached on the present screens, and whether its rectangle survives a
 * reopened settings store. The first two work on plain rectangles, so no real window is opened.
 * The last test covers the command line's say in it.
 */
#include "hosts/desktop/WindowPlacement.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/SettingsStore.h"
#include "hosts/desktop/DesktopOptions.h"

using desktop::WindowRect;

TEST(WindowPlacement, AFirstWindowIsTheLargestThreeByFourInMostOfTheScreensHeight) {
  struct Case {
    const char* screen;
    WindowRect usable;
    WindowRect window;
  };
  // The heights are about 85% of the usable height, cut to a multiple of 4 so that 3:4 comes out
  // whole: 1413 gives 1201, then 1200 by 900. The 740 high screen would give 629 and gets 852
  // instead.
  for (const Case& c : {
           Case{"1080p", {0, 0, 1920, 1050}, {0, 0, 669, 892}},
           Case{"1440p", {0, 27, 2560, 1413}, {0, 0, 900, 1200}},
           Case{"4K on the right", {3840, 0, 3840, 2160}, {0, 0, 1377, 1836}},
           Case{"a small screen keeps today's size", {0, 0, 1366, 740}, {0, 0, 639, 852}},
       }) {
    SCOPED_TRACE(c.screen);
    const WindowRect w = desktop::defaultWindow(c.usable);
    EXPECT_EQ(w.width, c.window.width);
    EXPECT_EQ(w.height, c.window.height);
    EXPECT_EQ(w.width * 4, w.height * 3) << "exactly 3:4";
    // Centred on its screen.
    EXPECT_EQ(w.x, c.usable.x + (c.usable.width - w.width) / 2);
    EXPECT_EQ(w.y, c.usable.y + (c.usable.height - w.height) / 2);
  }
}

TEST(WindowPlacement, AKeptWindowComesBackOnlyWhereAPlayerCanGrabIt) {
  const std::vector<WindowRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_TRUE(desktop::isReachable({100, 50, 669, 892}, screens));
  EXPECT_TRUE(desktop::isReachable({2000, 500, 669, 892}, screens)) << "on the second screen";
  // From x -500 a 669 wide window still shows 169 pixels.
  EXPECT_TRUE(desktop::isReachable({-500, 10, 669, 892}, screens)) << "its title bar half on";
  EXPECT_FALSE(desktop::isReachable({4000, 10, 669, 892}, screens)) << "a screen since unplugged";
  // The window reaches down to y 292, so overlapping a screen is not enough.
  EXPECT_FALSE(desktop::isReachable({100, -600, 669, 892}, screens)) << "title bar above the top";
}

TEST(WindowPlacement, ThePlaceIsKeptInTheSaveFoldersStore) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("lumetide-window-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  {
    engine::SettingsStore store(folder);
    EXPECT_FALSE(desktop::savedWindow(store));
    desktop::saveWindow(store, {120, 80, 700, 934});
  }
  // A second store on the same folder has to read the rectangle back from disk.
  engine::SettingsStore again(folder);
  EXPECT_EQ(desktop::savedWindow(again), (WindowRect{120, 80, 700, 934}));
  std::filesystem::remove_all(folder);
}

TEST(WindowPlacement, OnlyAWindowGivenOnTheCommandLineIsLeftAsGiven) {
  EXPECT_FALSE(desktop::parseCommandLine({}).options->windowGiven);
  EXPECT_TRUE(desktop::parseCommandLine({"--window", "480x640"}).options->windowGiven);
}
