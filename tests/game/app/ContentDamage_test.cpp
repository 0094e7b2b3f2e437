// Content that cannot carry a game: the game stops at start, tells the player which files are
// at fault, and the saved game is left exactly as it was. A stage table that could not be read
// once read every EXP goal as 0 and moved a stage-5 save on to stage 6 within seconds of taps.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/ContentProblemLayer.h"
#include "core/SaveKeys.h"
#include "engine/base/MessageBox.h"
#include "engine/content/FileUtils.h"
#include "engine/text/Label.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/TestFiles.h"

using testing_support::GameFixture;
using testing_support::ScratchFolder;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact, which the comparison of the saved game before and after
// relies on. A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is closed and its bytes written out by the end of the
// statement.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The stage-5 record of the stage table's text: from its key to the next stage's.
std::string::size_type stageFive(const std::string& storys) {
  // EXPECT, as ASSERT cannot be used in a function that returns a value. If the record is not
  // found, npos goes on to the caller's find, which then returns npos too and trips the caller's
  // ASSERT.
  const auto at = storys.find("\t<key>5</key>");
  EXPECT_NE(at, std::string::npos);
  return at;
}

// Replaces the value element after `<key>key</key>` in stage 5's record.
void setStageFiveValue(const fs::path& storys, std::string_view key, const std::string& element) {
  std::string text = readFile(storys);
  const auto keyAt = text.find("<key>" + std::string(key) + "</key>", stageFive(text));
  ASSERT_NE(keyAt, std::string::npos);
  // The 11 is the length of "<key>" and "</key>" together, so for "Exp" the search starts 14
  // characters on, just past the key element, and finds the value's opening tag. The value must
  // have a closing tag of its own and no elements inside, since the first "</" after it is taken
  // as its end.
  const auto valueAt = text.find('<', keyAt + key.size() + 11);
  const auto valueEnd = text.find('>', text.find("</", valueAt)) + 1;
  text.replace(valueAt, valueEnd - valueAt, element);
  writeFile(storys, text);
}

void removeStageFiveKey(const fs::path& storys, std::string_view key) {
  std::string text = readFile(storys);
  const std::string tag = "<key>" + std::string(key) + "</key>";
  const auto keyAt = text.find(tag, stageFive(text));
  ASSERT_NE(keyAt, std::string::npos);
  // Searching from behind the key's own closing tag makes the next "</" the value's. Key and value
  // go together, so the record's other keys keep their values.
  const auto valueEnd = text.find('>', text.find("</", keyAt + tag.size())) + 1;
  text.erase(keyAt, valueEnd - keyAt);
  writeFile(storys, text);
}

// One way to spoil the content: apply changes a scratch copy of the Images folder, and named must
// turn up both in the player's message and in the error log.
struct Damage {
  const char* what;
  std::function<void(const fs::path& images)> apply;
  // A file the player's message names.
  const char* named;
};

std::vector<Damage> damages() {
  return {
      {"no stage table", [](const fs::path& i) { fs::remove(i / "Lists/Storys.plist"); },
       "Lists/Storys.plist"},
      {"no Lists folder", [](const fs::path& i) { fs::remove_all(i / "Lists"); }, "Lists/"},
      {"a stage table nested too deep",
       [](const fs::path& i) {
         // As many closing tags as opening ones, so the text is well formed and its depth of 300
         // is all that is wrong with it.
         std::string deep;
         for (int n = 0; n < 300; ++n) deep += "<array>";
         for (int n = 0; n < 300; ++n) deep += "</array>";
         writeFile(i / "Lists/Storys.plist",
                   "<plist><dict><key>1</key>" + deep + "</dict></plist>");
       },
       "Lists/Storys.plist"},
      {"a stage record without \"Exp\"",
       [](const fs::path& i) { removeStageFiveKey(i / "Lists/Storys.plist", "Exp"); },
       "Lists/Storys.plist"},
      {"an \"Exp\" that is a word",
       [](const fs::path& i) {
         setStageFiveValue(i / "Lists/Storys.plist", "Exp", "<string>たくさん</string>");
       },
       "Lists/Storys.plist"},
      {"an \"Exp\" of 0",
       [](const fs::path& i) {
         // Unlike the word above, 0 is a proper integer, so checking the type alone would let it
         // through.
         setStageFiveValue(i / "Lists/Storys.plist", "Exp", "<integer>0</integer>");
       },
       "Lists/Storys.plist"},
      {"a background written as a number",
       [](const fs::path& i) {
         setStageFiveValue(i / "Lists/Storys.plist", "Background", "<integer>5</integer>");
       },
       "Lists/Storys.plist"},
      {"a missing stage picture",
       [](const fs::path& i) { fs::remove(i / "background/haikei5.jpg"); },
       "background/haikei5.jpg"},
      {"a missing character picture",
       [](const fs::path& i) { fs::remove(i / "character/character_05_3.png"); },
       "character/character_05_3.png"},
      {"an empty content folder", [](const fs::path& i) { fs::remove_all(i); }, "Lists/"},
  };
}

// Takes the place of the real message box and copies each message into a string, since a
// string_view need not outlive the call. The second argument is not kept.
struct MessageRecorder : engine::MessageBox {
  std::vector<std::string> messages;
  void showMessageBox(std::string_view message, std::string_view) override {
    messages.emplace_back(message);
  }
};

// A stage-5 game, one food eaten and the EXP-up used: what random taps on damaged content must
// leave untouched.
void saveStageFiveGame(GameFixture& game) {
  game.finishOpening();
  auto& s = game.h().settings();
  using namespace SaveKeys;
  s.setInt(kStage, 5);
  for (int n = 1; n <= 5; ++n) {
    s.setBool(numbered(kStageReachedPrefix, n), true);
    s.setBool(numbered(kStoryStartedPrefix, n), true);
  }
  s.setInt(kMainSceneCount, 4);
  s.setFloat(kExp, 6.0f);
  s.setInt(numbered(kBranchEatenPrefix, 1), 1);
  // Times are stored as moments on the harness's clock, not as time left. One food timer and one
  // EXP-up timer are pending, so each "latest" key repeats the single value of its group.
  const double now = static_cast<double>(game.h().wallClock());
  s.setDouble(numbered(kFoodRespawnPrefix, 3), now + 6);
  s.setDouble(kLatestRespawn, now + 6);
  s.setDouble(numbered(kExpUpReadyPrefix, 0), now + 3600);
  s.setDouble(kExpUpLatest, now + 3600);
  ASSERT_TRUE(s.flush());
}

// Ten seconds of taps over the whole screen, as a puzzled player would.
void tapAround(GameFixture& game) {
  // The points come from the frame number, so each run taps the same places: 100 taps, one every
  // sixth frame, with x from 60 to 789 and y from 100 to 1039. Frame 6, for example, taps (642,
  // 466).
  for (int frame = 0; frame < 600; ++frame) {
    const float x = static_cast<float>(60 + (frame * 97) % 730);
    const float y = static_cast<float>(100 + (frame * 61) % 940);
    if (frame % 6 == 0) game.h().tap({x, y});
    game.h().advanceFrames(1);
  }
}

}  // namespace

TEST(ContentDamage, TheGameStopsBeforeTheSaveChangesAndTellsThePlayerWhatIsMissing) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.what);
    // A fresh copy of the content and a fresh game for each damage, so that one cannot hide
    // another. The folder is declared before the game and so is removed after the game is gone.
    ScratchFolder data;
    fs::copy(fs::path(LUMETIDE_DATA_ROOT) / "Images", data / "Images", fs::copy_options::recursive);
    GameFixture game;
    engine::fileUtils().setDataRoot(data.path());
    // The save is written while the content is still whole; the damage comes after it and before
    // the launch under test.
    saveStageFiveGame(game);
    damage.apply(data / "Images");
    // The file as the store leaves it when it closes: the journal folded in.
    game.h().reopenSettings();
    const fs::path save = game.h().saveFolder() / "settings.sqlite3";
    const std::string before = readFile(save);

    MessageRecorder box;
    engine::MessageBox* previous = engine::installMessageBox(&box);
    testing_support::LogCapture logs;
    game.launchToTitle();
    tapAround(game);
    // The previous box goes back before the first ASSERT below: a failed ASSERT leaves the test at
    // once, and the installed pointer would then refer to a recorder that no longer exists.
    engine::installMessageBox(previous);

    ASSERT_EQ(box.messages.size(), 1u) << "the player is told once";
    EXPECT_NE(box.messages[0].find("ゲームを始められません"), std::string::npos);
    EXPECT_NE(box.messages[0].find(damage.named), std::string::npos) << box.messages[0];
    EXPECT_TRUE(logs.has(engine::LogLevel::Error, {"content cannot be read", damage.named}))
        << logs.text();
    // With no scene, or with another kind of layer as its first child, the pointer is null and the
    // assertion below fails.
    auto* layer =
        game.h().scene()
            ? dynamic_cast<ContentProblemLayer*>(game.h().scene()->getChildren().front().get())
            : nullptr;
    ASSERT_NE(layer, nullptr) << "the screen says why, not a black one";
    auto* text =
        dynamic_cast<engine::Label*>(layer->getChildByTag(ContentProblemLayer::kMessageTag));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), box.messages[0]);
    EXPECT_EQ(game.h().host().count("showNotifyAlert"), 0u) << "no server step began";

    // Reopened as before the first reading, so both are taken with the journal folded in and any
    // difference in the bytes comes from the launch and the taps.
    game.h().reopenSettings();
    EXPECT_EQ(readFile(save), before) << "the saved game changed";
    EXPECT_EQ(game.h().settings().getInt(SaveKeys::kStage), 5);
  }
}
