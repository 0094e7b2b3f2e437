#include "hosts/desktop/InstalledLayout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/desktop/OwnCoinServer.h"

namespace fs = std::filesystem;
using desktop::InstalledLayout;

namespace {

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
  EXPECT_EQ(server.url().rfind("http://127.0.0.1:", 0), 0u) << server.url();
  EXPECT_TRUE(fs::exists(save.path / desktop::OwnCoinServer::kDatabaseFile));
  server.stop();
  EXPECT_FALSE(server.isRunning());
}
