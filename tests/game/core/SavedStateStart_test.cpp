// The first start of a run against saved state that is hard to reach: a store that would not
// open, a damaged save that lost some keys, a save folder that refuses writes.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/TitleScene.h"
#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedStatePasses.h"
#include "engine/storage/SettingsStore.h"
#include "tests/engine/storage/FailingOpens.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/GameHarness.h"

using testing_support::GameFixture;
using testing_support::GameHarness;

namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A game played to stage 6 with 40.5 EXP and three stories seen.
void saveAGameInProgress(engine::SettingsStore& s) {
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  s.setInt(SaveKeys::kStage, 6);
  s.setFloat(SaveKeys::kExp, 40.5f);
  for (int n = 1; n <= 6; ++n) s.setBool(SaveKeys::numbered("OTYR_", n), true);
  for (int n = 1; n <= 5; ++n) s.setBool(SaveKeys::numbered("OR12_", n), true);
  s.setInt("OPENNINGFLAG", 0);
  ASSERT_TRUE(s.flush());
}

void expectTheGameInProgress(engine::SettingsStore& s) {
  EXPECT_EQ(s.getInt(SaveKeys::kStage), 6);
  EXPECT_FLOAT_EQ(s.getFloat(SaveKeys::kExp), 40.5f);
  EXPECT_TRUE(s.getBool("OTYR_6"));
  EXPECT_TRUE(s.getBool("OR12_5"));
  EXPECT_EQ(s.getInt("OPENNINGFLAG", 7), 0);
}

struct SavedStateStartTest : ::testing::Test {
  void TearDown() override { GameManager::purgeSharedInstance(); }
};

}  // namespace

TEST_F(SavedStateStartTest, AStoreThatCouldNotOpenAtStartNeverLetsFirstRunValuesOverwriteTheSave) {
  GameHarness h;
  saveAGameInProgress(h.settings());
  {
    // The disk is full as the game starts, and has room again a moment later.
    engine::testing::FailingOpens failing(SQLITE_FULL);
    h.reopenSettings();
    EXPECT_FALSE(h.settings().hasReadFile());
    SavedStatePasses::runFirstRunPass();
    SavedStatePasses::runUpdatePass();
    EXPECT_FALSE(h.settings().flush());
    failing.heal();
    EXPECT_FALSE(h.settings().flush());
    h.settings().setFloat(SaveKeys::kExp, 3.0f);  // play goes on in memory
    EXPECT_FALSE(h.settings().flush());
  }
  h.reopenSettings();
  EXPECT_FALSE(SavedStatePasses::runFirstRunPass()) << "the saved game is no new game";
  expectTheGameInProgress(h.settings());
}

TEST_F(SavedStateStartTest, TheFirstRunPassNeverReplacesAValueTheStoreHolds) {
  GameHarness h;
  auto& s = h.settings();
  // What a damaged save gave up: some values of a game in progress, not the first-run mark.
  s.setInt(SaveKeys::kStage, 6);
  s.setFloat(SaveKeys::kExp, 40.5f);
  s.setBool("OTYR_6", true);
  s.setInt("PREYITEM2", 3);
  ASSERT_TRUE(s.flush());
  h.reopenSettings();
  EXPECT_TRUE(SavedStatePasses::runFirstRunPass());
  auto& after = h.settings();
  EXPECT_TRUE(after.getBool(SaveKeys::kFirstRunDone));
  EXPECT_EQ(after.getInt(SaveKeys::kStage), 6);
  EXPECT_FLOAT_EQ(after.getFloat(SaveKeys::kExp), 40.5f);
  EXPECT_TRUE(after.getBool("OTYR_6"));
  EXPECT_EQ(after.getInt("PREYITEM2"), 3);
  // What the save lacked gets its first-run value.
  EXPECT_TRUE(after.getBool("OTYR_1"));
  EXPECT_EQ(after.getInt("OPENNINGFLAG"), 7);
  EXPECT_TRUE(after.contains("OR12_12"));
  EXPECT_TRUE(after.contains("S34K14"));
}

TEST(SavedStateStart, AReadOnlySaveFolderLoadsTheGameAndTellsThePlayerOnceThatNothingIsSaved) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Root writes through permissions: the game runs as nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
      if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
      }
    };
    {
      GameFixture game;
      saveAGameInProgress(game.h().settings());
      const auto file = game.h().saveFolder() / engine::SettingsStore::kFileName;
      game.h().reopenSettings();  // closed cleanly: no journal beside the file
      namespace fs = std::filesystem;
      std::error_code ec;
      fs::permissions(file, fs::perms::owner_read, ec);
      fs::permissions(game.h().saveFolder(), fs::perms::owner_read | fs::perms::owner_exec, ec);
      const std::string before = readFile(file);
      game.h().reopenSettings();
      game.h().host().clearCalls();

      const auto title = TitleScene::scene();  // building the title runs the start-up passes
      auto& s = game.h().settings();
      check(s.getInt(SaveKeys::kStage) == 6 && s.getFloat(SaveKeys::kExp) == 40.5f,
            "the saved game is loaded");
      check(s.isReadOnly(), "the store knows it cannot save");
      const auto alerts = game.h().host().callsTo("showNotifyAlert");
      check(alerts.size() == 1, "one alert");
      if (alerts.size() == 1) {
        check(alerts[0]->text(1).find("保存できません") != std::string::npos, "the alert's text");
      }
      s.setInt(SaveKeys::kStage, 7);
      check(!s.flush(), "nothing is saved");
      check(game.h().host().callsTo("showNotifyAlert").size() == 1, "told only once");
      check(readFile(file) == before, "the file is unchanged");
      fs::permissions(game.h().saveFolder(), fs::perms::owner_all, ec);
    }
    std::fflush(nullptr);
    _exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
