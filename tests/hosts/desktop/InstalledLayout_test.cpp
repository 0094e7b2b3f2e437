/*
 * Checks where the desktop game finds its data and how it runs a coin server of its own. The
 * layout test builds a small folder tree step by step and asks again after each change. The server
 * tests start real processes, with a scratch folder for their files, and follow one from its start
 * to its stop, including the case where the game is killed and cannot stop it.
 */
#include "hosts/desktop/InstalledLayout.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/desktop/OwnCoinServer.h"

namespace fs = std::filesystem;
using desktop::InstalledLayout;

namespace {

// The path depends on the process id alone, so two of these alive in one process would share and
// delete one folder. The folder is cleared here but not created.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("lumetide-layout-" + std::to_string(::getpid()));
  Folder() { fs::remove_all(path); }
  ~Folder() { fs::remove_all(path); }
};

}  // namespace

TEST(InstalledLayout, TheBuildTreesDataBesideTheProgramElseTheInstalledShareFolder) {
  Folder root;
  const fs::path games = root.path / "usr/games";
  fs::create_directories(games);
  EXPECT_FALSE(InstalledLayout::dataRoot(games)) << "no content anywhere";

  const fs::path share = root.path / "usr/share/lumetide";
  fs::create_directories(share / "Images");
  EXPECT_EQ(InstalledLayout::dataRoot(games), share);
  EXPECT_FALSE(InstalledLayout::isInstalled(share)) << "no server configuration beside it";
  // The file's presence is what counts here; its content is an empty object.
  std::ofstream(share / InstalledLayout::kServerConfig) << "{}";
  EXPECT_TRUE(InstalledLayout::isInstalled(share));

  fs::create_directories(games / "data/Images");
  EXPECT_EQ(InstalledLayout::dataRoot(games), games / "data") << "a build tree's own data first";
}

TEST(OwnCoinServer, AServerThatNeverSaysWhereItListensIsNotUsedAndNotLeftBehind) {
  Folder save;
  desktop::OwnCoinServer server;
  std::string error;
  // /bin/true leaves at once without a word.
  EXPECT_FALSE(server.start("/bin/true", "/nonexistent.json", save.path, error));
  EXPECT_NE(error.find("did not start"), std::string::npos) << error;
  EXPECT_FALSE(server.isRunning());
  EXPECT_TRUE(server.url().empty());
  // The same object is started again after a failure, so a failed start must leave it usable.
  EXPECT_FALSE(server.start(save.path / "missing-program", "/nonexistent.json", save.path, error));
  EXPECT_FALSE(server.isRunning());
}

TEST(OwnCoinServer, TheRealServerComesUpOnLoopbackWithItsLedgerInTheSaveFolder) {
  Folder save;
  desktop::OwnCoinServer server;
  std::string error;
  ASSERT_TRUE(
      server.start(LUMETIDE_COIN_SERVER,
                   fs::path(LUMETIDE_SOURCE_DIR) / "coin-server/config/lumetide-coin-server.json",
                   save.path, error))
      << error;
  // rfind with position 0 matches at the very start or not at all, so this tests the prefix. The
  // port is left open.
  EXPECT_EQ(server.url().rfind("http://127.0.0.1:", 0), 0u) << server.url();
  EXPECT_TRUE(fs::exists(save.path / desktop::OwnCoinServer::kDatabaseFile));
  server.stop();
  EXPECT_FALSE(server.isRunning());
}

TEST(OwnCoinServer, AGameKilledOutrightTakesItsServerWithIt) {
  Folder save;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t game = ::fork();
  // The child holds a copy of the scratch folder object. It ends by _exit or by the kill, so no
  // destructor of its own deletes the folder under the parent.
  if (game == 0) {
    // The "game": starts its server, says its process id, and waits to be killed.
    desktop::OwnCoinServer server;
    std::string error;
    // If the start fails, -1 is sent all the same, and the parent fails its check instead of
    // waiting for a number.
    pid_t pid = -1;
    if (server.start(LUMETIDE_COIN_SERVER,
                     fs::path(LUMETIDE_SOURCE_DIR) / "coin-server/config/lumetide-coin-server.json",
                     save.path, error)) {
      pid = server.pid();
    }
    if (::write(pipeFds[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  pid_t serverPid = -1;
  // The read blocks until the child has written, so the kill cannot come before the server is up.
  ASSERT_EQ(::read(pipeFds[0], &serverPid, sizeof serverPid),
            static_cast<ssize_t>(sizeof serverPid));
  ::close(pipeFds[0]);
  ASSERT_GT(serverPid, 0);
  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
  // The server, now a child of init, goes within a few seconds.
  bool gone = false;
  // At most 500 rounds of 10 ms, about five seconds.
  for (int i = 0; i < 500 && !gone; ++i) {
    // Gone, or a zombie its new parent has not reaped yet.
    std::ifstream stat("/proc/" + std::to_string(serverPid) + "/stat");
    std::string pidText, name, state;
    // Signal 0 sends nothing and just asks whether the process exists. A zombie still answers, so
    // the third field of its stat line, the state, is read too.
    gone = ::kill(serverPid, 0) != 0 || !(stat >> pidText >> name >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  // A failed test must not leave the server running.
  if (!gone) ::kill(serverPid, SIGKILL);
}
