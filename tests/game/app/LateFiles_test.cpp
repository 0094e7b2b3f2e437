// Pictures that arrive after launch (the browser fetches most of them once the title shows): the
// content check looks at each as it arrives, a scene that needs one first waits for it with the
// busy wheel, and one that arrives missing or damaged stops the game as missing content does at
// launch, the saved game left as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ContentProblemLayer.h"
#include "app/TitleScene.h"
#include "core/LateFiles.h"
#include "core/SaveKeys.h"
#include "engine/base/MessageBox.h"
#include "engine/content/FileUtils.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "story/EvolutionLayer.h"
#include "tests/game/story/StoryTestSupport.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/TestFiles.h"
#include "ui/HelpLayer.h"

using testing_support::GameFixture;
using testing_support::ScratchFolder;

namespace {

namespace fs = std::filesystem;

// Keeps the messages in the order shown, so a test can count them as well as read them. The second
// argument is dropped. Installing it hands back the box it replaces, which the test keeps to put
// back.
struct MessageRecorder : engine::MessageBox {
  std::vector<std::string> messages;
  void showMessageBox(std::string_view message, std::string_view) override {
    messages.emplace_back(message);
  }
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped content with some pictures still "on their way": taken out of the content folder
// and expected late, as the page expects what is not in its first download.
class LateContent {
 public:
  // Must run before the game launches: it copies the whole picture folder, then moves the late
  // files out of the copy, so the source content stays untouched. Names are relative to Images, as
  // in "background/haikei1.jpg".
  explicit LateContent(std::vector<std::string> late) : late_(std::move(late)) {
    fs::copy(fs::path(LUMETIDE_DATA_ROOT) / "Images", data_ / "Images",
             fs::copy_options::recursive);
    std::vector<LateFiles::Expected> expected;
    for (const std::string& file : late_) {
      const fs::path at = data_ / "Images" / file;
      // rename() does not create folders, so the away folder needs its own "background" or
      // "character" first.
      fs::create_directories((away_ / file).parent_path());
      fs::rename(at, away_ / file);
      // The size is read from the away copy, because by now the file is no longer at its old
      // place.
      expected.push_back({file, fs::file_size(away_ / file)});
    }
    LateFiles::expect(std::move(expected));
  }
  const fs::path& root() const { return data_.path(); }

  // The host writes them whole and hands them over.
  void arrive() { arrive(late_); }
  // Each file is back in the content folder before deliver() is told of it, since the content
  // check looks at it on arrival. The empty text means that the host reports no fault.
  void arrive(const std::vector<std::string>& files) {
    std::vector<LateFiles::Delivery> deliveries;
    for (const std::string& file : files) {
      fs::rename(away_ / file, data_ / "Images" / file);
      deliveries.push_back({file, ""});
    }
    LateFiles::deliver(deliveries);
  }

 private:
  std::vector<std::string> late_;
  ScratchFolder data_;
  ScratchFolder away_;
};

// Five names for each stage: one background and four frames. Only the character names pad the
// stage number: stage 8 gives "background/haikei8.jpg" and "character/character_08_1.png" to
// "character/character_08_4.png".
std::vector<std::string> stagePictures(int stage) {
  char background[32];
  std::snprintf(background, sizeof background, "background/haikei%d.jpg", stage);
  std::vector<std::string> files{background};
  for (int frame = 1; frame <= 4; ++frame) {
    char name[64];
    std::snprintf(name, sizeof name, "character/character_%02d_%d.png", stage, frame);
    files.emplace_back(name);
  }
  return files;
}

// LateFiles keeps its state in static calls that outlive a test, so it is reset on both sides:
// files expected by one test would otherwise be waited for in the next.
class LateFilesTest : public testing::Test {
 protected:
  void SetUp() override { LateFiles::reset(); }
  void TearDown() override { LateFiles::reset(); }
};

// Counts the calls made so far, not whether the wheel turns now. A test that needs a new showing
// compares with an earlier count.
std::size_t busyShown(GameFixture& game) {
  return game.h().host().count("showBusyIndicator");
}

}  // namespace

TEST_F(LateFilesTest, TheTitleWaitsWithTheBusyWheelUntilTheMainScreensPicturesAreIn) {
  LateContent content(stagePictures(1));
  GameFixture game;
  // Set after the fixture is built and before the launch, so the title already looks in the folder
  // that lacks the pictures.
  engine::fileUtils().setDataRoot(content.root());
  game.finishOpening();
  MessageRecorder box;
  engine::MessageBox* previous = engine::installMessageBox(&box);
  game.launchToTitle();
  EXPECT_TRUE(box.messages.empty()) << "pictures on their way are not missing ones";

  // The player taps through the title before they are in: the title stays, the wheel turns with
  // how much has come.
  ASSERT_NE(game.titleScene(), nullptr);
  game.h().advanceFrames(120);
  game.h().tap({426, 500});
  // Reports bytes received without delivering any file: the wheel's text gets a share to show,
  // while the wait goes on.
  LateFiles::receiving(1000);
  game.h().advanceFrames(30);
  EXPECT_NE(game.titleScene(), nullptr) << "no main screen without its pictures";
  EXPECT_EQ(game.gameScene(), nullptr);
  ASSERT_GE(busyShown(game), 1u);
  const auto busy = game.h().host().callsTo("showBusyIndicator");
  EXPECT_NE(busy.back()->text(1).find('%'), std::string::npos) << busy.back()->text(1);

  // There is no second tap after this. The start asked for during the wait has to go on by itself
  // once the files are in.
  content.arrive();
  game.h().advanceFrames(120);
  ASSERT_NE(game.gameScene(), nullptr) << "the game goes on once they are in";
  EXPECT_GE(game.h().host().count("hideBusyIndicator"), 1u);
  EXPECT_TRUE(box.messages.empty());
  engine::installMessageBox(previous);
}

// A returning player at stage 8: the main screen waits for stage 8's pictures only, never for
// those of the stages before it, still on their way.
TEST_F(LateFilesTest, ASavedStagesMainScreenWaitsForThatStageOnly) {
  // Stages 2 to 7 give 6 x 5 = 30 pictures, and stage 8 adds five more to the late list.
  std::vector<std::string> earlier;
  for (int stage = 2; stage <= 7; ++stage) {
    for (const std::string& file : stagePictures(stage)) earlier.push_back(file);
  }
  std::vector<std::string> late = earlier;
  for (const std::string& file : stagePictures(8)) late.push_back(file);
  LateContent content(late);
  GameFixture game;
  engine::fileUtils().setDataRoot(content.root());
  game.finishOpening();
  game.h().settings().setInt(SaveKeys::kStage, 8);
  ASSERT_TRUE(game.h().settings().flush());
  game.launchToTitle();
  ASSERT_NE(game.titleScene(), nullptr);
  game.titleScene()->StartGame();
  game.h().advanceFrames(60);
  EXPECT_EQ(game.gameScene(), nullptr) << "no stage-8 main screen without stage 8's pictures";

  // Only five of the 35 late pictures come in. The other 30 are still out, which is why
  // allArrived() must be false at the end.
  content.arrive(stagePictures(8));
  game.h().advanceFrames(60);
  EXPECT_NE(game.gameScene(), nullptr) << "the earlier stages' pictures are not waited for";
  EXPECT_FALSE(LateFiles::allArrived());
}

TEST_F(LateFilesTest, TheEvolutionWaitsForTheNextStagesPictures) {
  LateContent content(stagePictures(2));
  story_test::StoryGame game;
  engine::fileUtils().setDataRoot(content.root());
  game.startAt(1, true, true);
  ASSERT_NE(game.scene(), nullptr) << "stage 1's main screen needs nothing of stage 2";
  // Taken before the evolution, so that a wheel shown earlier in the launch does not count as the
  // one expected here.
  const std::size_t before = busyShown(game.game);
  ASSERT_GE(game.untilPosted(Notifications::kEndEvolution, 4 * story_test::kFramesPerSecond), 0);
  EvolutionLayer* evolution = game.scene()->evolutionLayer();
  // The popup is checked after a long wait, so that one which is merely slow to open is not taken
  // for one held back by the pictures.
  game.seconds(10);
  EXPECT_FALSE(evolution->popupLayer()->isVisibleInHierarchy());
  EXPECT_GT(busyShown(game.game), before);

  content.arrive();
  EXPECT_GE(game.until([&] { return evolution->popupLayer()->isVisibleInHierarchy(); },
                       10 * story_test::kFramesPerSecond),
            0)
      << "the evolution goes on once stage 2's pictures are in";
}

// A late picture that never comes whole: the game stops there, says which file, and taps change
// nothing of the saved game.
TEST_F(LateFilesTest, AMissingOrDamagedLatePictureStopsTheGameBeforeTheSaveChanges) {
  struct Case {
    const char* what;
    // Empty in the last case: the host reports success although the file was not written, so the
    // content check has to notice the gap itself.
    std::string fault;  // what the host says
  };
  const std::vector<Case> cases{
      {"damaged in transit", "is damaged (its CRC-32 differs from the build's)"},
      {"never fetched", "is missing (late-stage-01.data could not be fetched)"},
      {"announced but not written", ""},
  };
  constexpr const char* kLate = "character/character_01_2.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp() runs once for the whole test, so each case has to clear what the case before it
    // expected and delivered.
    LateFiles::reset();
    LateContent content({kLate});
    GameFixture game;
    engine::fileUtils().setDataRoot(content.root());
    game.finishOpening();
    game.h().reopenSettings();
    const fs::path save = game.h().saveFolder() / "settings.sqlite3";

    MessageRecorder box;
    engine::MessageBox* previous = engine::installMessageBox(&box);
    game.launchToTitle();
    game.titleScene()->StartGame();
    game.h().advanceFrames(5);
    ASSERT_EQ(game.gameScene(), nullptr);
    // Reopened before the read, as it is again before the second read at the end, so that both
    // copies of the file are taken at the same point and can be compared byte for byte.
    game.h().reopenSettings();
    const std::string before = readFile(save);

    // Calls deliver() directly instead of arrive(), so the picture stays in the away folder in all
    // three cases and only the reported fault differs.
    LateFiles::deliver({{kLate, c.fault}});
    // A tap on every sixth frame makes 50 taps. The remainders scatter them over x 60 to 789 and y
    // 100 to 1039: frame 6 taps (642, 466), frame 12 taps (494, 832).
    for (int frame = 0; frame < 300; ++frame) {
      if (frame % 6 == 0) {
        game.h().tap({static_cast<float>(60 + (frame * 97) % 730),
                      static_cast<float>(100 + (frame * 61) % 940)});
      }
      game.h().advanceFrames(1);
    }
    // Put back ahead of the ASSERTs below, which leave the test at once when they fail and would
    // skip it.
    engine::installMessageBox(previous);

    ASSERT_EQ(box.messages.size(), 1u) << "the player is told once";
    EXPECT_NE(box.messages[0].find("ゲームを始められません"), std::string::npos);
    EXPECT_NE(box.messages[0].find(kLate), std::string::npos) << box.messages[0];
    auto* layer =
        game.h().scene()
            ? dynamic_cast<ContentProblemLayer*>(game.h().scene()->getChildren().front().get())
            : nullptr;
    ASSERT_NE(layer, nullptr) << "the screen says why, not a black one";
    EXPECT_EQ(game.gameScene(), nullptr);
    EXPECT_GE(game.h().host().count("hideBusyIndicator"), 1u) << "the wheel stops turning";
    game.h().reopenSettings();
    EXPECT_EQ(readFile(save), before) << "the saved game changed";
  }
}

TEST_F(LateFilesTest, TheOpeningsHelpOpensOnceItsPagesAreIn) {
  std::vector<std::string> pages;
  for (int page = 1; page <= HelpLayer::kPages; ++page) {
    pages.push_back("help/help_" + std::to_string(page) + ".png");
  }
  LateContent content(pages);
  GameFixture game;
  engine::fileUtils().setDataRoot(content.root());
  game.finishOpening();
  // Only the help step is left of the opening, so the title goes to the help without narration or
  // name input. The flush below puts this in the store before the launch.
  game.h().settings().setInt(SaveKeys::kOpeningFlags, TitleScene::kHelpBit);
  ASSERT_TRUE(game.h().settings().flush());
  game.launchToTitle();
  TitleScene* title = game.titleScene();
  ASSERT_NE(title, nullptr);
  title->AppStart();
  game.h().advanceFrames(60);
  EXPECT_FALSE(title->helpLayer()->isVisible()) << "no help without its pages";

  content.arrive();
  game.h().advanceFrames(60);
  ASSERT_TRUE(title->helpLayer()->isVisible());
  // Gathers the picture keys in the order of the strip's children. The comparison with pages
  // therefore catches a page that is missing, doubled or out of order, while sprites with other
  // pictures are passed over.
  std::vector<std::string> shown;
  for (const auto& child : title->helpLayer()->pageStrip()->getChildren()) {
    const auto* sprite = dynamic_cast<const engine::Sprite*>(child.get());
    if (sprite && sprite->getTexture() && sprite->getTexture()->key().starts_with("help/")) {
      shown.push_back(sprite->getTexture()->key());
    }
  }
  EXPECT_EQ(shown, pages) << "every page drawn with its picture";
}
