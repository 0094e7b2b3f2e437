// Runs the real `lumetide` program, as a player or CI would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/media/ImageDecoder.h"
#include "engine/textures/Texture2D.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/engine/media/MediaTestSupport.h"

using namespace media_testing;

namespace {

struct Outcome {
  // Stays -1 when the program was ended by a signal, so a crash cannot pass for an exit code that
  // a test expects.
  int exitCode = -1;
  std::string output;
};

// No display and no sound card: the environment of a CI machine.
Outcome runLumetide(const std::string& args, const ScratchFolder& dir) {
  const auto log = dir / "output.txt";
  // std::system returns only a status, so the output goes through a file, with stderr joined to
  // it; a test finds a message whichever stream it was written to. The shell splits args as they
  // stand, which is why callers put their paths in single quotes.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy '" +
                              std::string(LUMETIDE_EXECUTABLE) + "' " + args + " > '" +
                              log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  outcome.output = text.str();
  return outcome;
}

// Counts distinct colours on every fourth pixel of every fourth row: a picture of 852 x 1136 gives
// 213 x 284 = 60,492 samples. Alpha is left out.
std::set<std::uint32_t> coloursOf(const engine::Texture2D& png) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < png.height(); y += 4) {
    for (int x = 0; x < png.width(); x += 4) {
      const auto c = pixelAt(png.pixels(), png.width(), x, y);
      // One byte per channel, red highest: (1, 2, 3) becomes 0x010203, so different colours never
      // share a key.
      colours.insert(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
    }
  }
  return colours;
}

// The game waits at the title for the coin server's parameters: a real server on loopback.
std::string withCoinServer(coin::testing::CoinServerProcess& server) {
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The caller owns the server and has to keep it alive until the game has exited.
  EXPECT_TRUE(server.start()) << server.log();
  // The spaces at both ends let the result stand between other flags.
  return " --server http://127.0.0.1:" + std::to_string(server.port()) + " ";
}

}  // namespace

TEST(Lumetide, HeadlessScreenshotWorksWithNoDisplay) {
  ScratchFolder dir;
  coin::testing::CoinServerProcess server;
  const auto shot = dir / "out.png";
  // The shipped data beside the program; a save folder of its own: a fresh installation. By
  // frame 12 the parameters are in and the narration has not begun.
  const Outcome run =
      runLumetide("--headless --frames 12" + withCoinServer(server) + "--save-dir '" +
                      (dir / "save").string() + "' --screenshot '" + shot.string() + "'",
                  dir);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "save/settings.sqlite3")) << "the game saved its state";
  const auto png = engine::loadImageFile(shot, "out.png");
  ASSERT_TRUE(png);
  // The default window as a player sees it, at its own size.
  EXPECT_EQ(png->width(), 639);
  EXPECT_EQ(png->height(), 852);
  // The game starts at the title picture: the night sky in the corner, nothing dimmed over it,
  // and a picture of many colours, not a flat fill.
  const auto corner = pixelAt(png->pixels(), 639, 8, 8);
  EXPECT_GT(int(corner.b), int(corner.r) + 30) << "the night sky, undimmed";
  EXPECT_GT(coloursOf(*png).size(), 500u);
}

TEST(Lumetide, AFreshInstallationPlaysItsOpeningNarrationOverTheTitle) {
  ScratchFolder dir;
  coin::testing::CoinServerProcess server;
  const auto shot = dir / "out.png";
  const Outcome run =
      runLumetide("--headless --frames 60" + withCoinServer(server) + "--save-dir '" +
                      (dir / "save").string() + "' --screenshot '" + shot.string() + "'",
                  dir);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto png = engine::loadImageFile(shot, "out.png");
  ASSERT_TRUE(png);
  // The narration's backdrop hides the title; its text rises from the bottom.
  const auto corner = pixelAt(png->pixels(), png->width(), 8, 8);
  EXPECT_LT(int(corner.r) + corner.g + corner.b, 3 * 20) << "the backdrop covers the title";
  EXPECT_GT(coloursOf(*png).size(), 8u) << "the text and the skip button show";
}

TEST(Lumetide, RunsWithoutItsDataAndSaysSo) {
  ScratchFolder dir;
  std::filesystem::create_directories(dir / "data/Images");  // an empty data folder
  const auto shot = dir / "out.png";
  const Outcome run = runLumetide("--headless --frames 60 --data-dir '" + (dir / "data").string() +
                                      "' --save-dir '" + (dir / "save").string() +
                                      "' --screenshot '" + shot.string() + "'",
                                  dir);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("content cannot be read"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST(Lumetide, TheWindowSizeSetsTheDesignWidthOfTheScreenshot) {
  ScratchFolder dir;
  const auto shot = dir / "wide.png";
  const Outcome run =
      runLumetide("--headless --frames 2 --window 852x852 --save-dir '" + (dir / "save").string() +
                      "' --screenshot '" + shot.string() + "'",
                  dir);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto png = engine::loadImageFile(shot, "wide.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width(), 852) << "the window's own size";
  EXPECT_EQ(png->height(), 852);
}

TEST(Lumetide, FlagsAreCheckedBeforeAnythingStarts) {
  ScratchFolder dir;
  const Outcome help = runLumetide("--help", dir);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("--headless"), std::string::npos);
  const Outcome version = runLumetide("--version", dir);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.output.find("lumetide 0."), std::string::npos);
  // A value that is not a number is a usage error, and the message has to name the flag at fault.
  const Outcome bad = runLumetide("--frames nine", dir);
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.output.find("--frames"), std::string::npos);
}

TEST(Lumetide, WithoutADisplayTheWindowedGameSaysHowToRunHeadless) {
  ScratchFolder dir;
  const std::string args = "--frames 2 --mute --save-dir '" + (dir / "save").string() + "'";
  // Naming the x11 driver keeps SDL from choosing another one, and without DISPLAY that driver
  // cannot open a window. The command is built here because runLumetide does not set the video
  // driver.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 '" +
                              std::string(LUMETIDE_EXECUTABLE) + "' " + args + " > '" +
                              (dir / "out.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // 1 marks a failure to start, distinct from the 2 given for bad arguments.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(dir / "out.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("--headless"), std::string::npos) << text.str();
}

TEST(Lumetide, TheWindowedGameRunsAndExitsCleanly) {
  // The dummy video driver: a real window object and the software renderer, no display.
  ScratchFolder dir;
  const auto shot = dir / "window.png";
  const std::string command = "env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" +
                              std::string(LUMETIDE_EXECUTABLE) + "' --frames 20 --save-dir '" +
                              (dir / "save").string() + "' --screenshot '" + shot.string() +
                              "' > '" + (dir / "out.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto png = engine::loadImageFile(shot, "window.png");
  ASSERT_TRUE(png);
  // The window's own shape (the dummy display may shrink it to fit).
  EXPECT_NEAR(png->width() * 4, png->height() * 3, 4) << png->width() << "x" << png->height();
}
