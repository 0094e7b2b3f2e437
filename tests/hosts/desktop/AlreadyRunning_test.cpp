// A second `lumetide` on a save folder that a running game holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/storage/SettingsStore.h"
#include "tests/support/TestFiles.h"

using testing_support::ScratchFolder;

TEST(Lumetide, ASecondGameOnTheSameSaveFolderSaysSoAndExits) {
  ScratchFolder dir;
  const auto save = dir / "save";
  // This process stands in for the game already running there.
  engine::SettingsStore running(save);
  // The store stays open until the test ends, so the folder is still held while the second program
  // runs. The flush puts the value on disk before that program starts.
  running.setInt("O7ES", 4);
  ASSERT_TRUE(running.flush());
  const auto out = dir / "out.txt";
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy '" +
                              std::string(LUMETIDE_EXECUTABLE) +
                              "' --headless --frames 2 --save-dir '" + save.string() + "' > '" +
                              out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  // The exit code means something only if the program ended by itself, not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("already running"), std::string::npos) << text.str();
  // The refused game must have left the saved value as it was.
  EXPECT_EQ(engine::SettingsStore(save).getInt("O7ES"), 4);
}
