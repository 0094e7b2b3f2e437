// A save that cannot be read at start is moved aside by the store; the player hears of it once,
// in the game's words, with how many records were carried over when some could be.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/TitleScene.h"
#include "core/SaveKeys.h"
#include "engine/storage/UserSettings.h"
#include "tests/game/support/GameFixture.h"

using testing_support::GameFixture;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The alerts about the save (the title may also say the coin server cannot be reached).
std::vector<std::string> saveAlerts(GameFixture& game) {
  std::vector<std::string> out;
  for (const auto* call : game.h().host().callsTo("showNotifyAlert")) {
    if (call->text(1).find("セーブデータ") != std::string::npos) out.push_back(call->text(1));
  }
  return out;
}

struct Case {
  const char* what;
  // The bytes the save is replaced with, from the real save's.
  std::string (*damage)(const std::string& save);
  bool recovers;
};

const Case kCases[] = {
    {"garbage", [](const std::string&) { return std::string("not a saved game at all\n"); }, false},
    {"its first 100 bytes", [](const std::string& s) { return s.substr(0, 100); }, false},
    {"truncated to half", [](const std::string& s) { return s.substr(0, s.size() / 2); }, true},
};

}  // namespace

TEST(DamagedSave, ThePlayerIsToldOnceWithTheRecordsCarriedOver) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GameFixture game;
    game.finishOpening();
    auto& s = game.h().settings();
    s.setInt(SaveKeys::kStage, 4);
    // Enough records that half the file still holds some.
    for (int n = 0; n < 200; ++n) s.setString("PAD" + std::to_string(n), std::string(500, 'v'));
    ASSERT_TRUE(s.flush());
    game.h().reopenSettings();
    const fs::path file = game.h().saveFolder() / engine::SettingsStore::kFileName;
    const std::string save = readFile(file);
    engine::installUserSettings(nullptr);  // closed: the damage happens between two runs
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.damage(save);
    game.h().reopenSettings();
    ASSERT_TRUE(game.h().settings().movedAside());
    const std::size_t recovered = game.h().settings().movedAside()->valuesRecovered;
    EXPECT_EQ(recovered > 0, c.recovers) << recovered;

    game.launchToTitle();
    game.h().advanceFrames(30);
    const auto title = TitleScene::scene();  // a title built again in the same run
    game.h().advanceFrames(30);

    const auto alerts = saveAlerts(game);
    ASSERT_EQ(alerts.size(), 1u) << "told once";
    const std::string& text = alerts[0];
    EXPECT_NE(text.find("別のファイルに\n残してあります"), std::string::npos) << text;
    if (c.recovers) {
      EXPECT_NE(text.find("読み取れた " + std::to_string(recovered) + " 件"), std::string::npos)
          << text;
    } else {
      EXPECT_NE(text.find("はじめから"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::exists(game.h().saveFolder() / "settings.sqlite3.broken-1"));
  }
}

TEST(DamagedSave, ASoundSaveBringsNoMessage) {
  GameFixture game;
  game.finishOpening();
  game.h().reopenSettings();
  game.launchToTitle();
  game.h().advanceFrames(30);
  EXPECT_TRUE(saveAlerts(game).empty());
}
