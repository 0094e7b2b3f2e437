// The creatures in the running game at a 3:4 window and a tall phone: a wander swaps the walk
// and standing pictures while the creature moves, the last form stands on its stage, and an
// ending's narration plays over its picture. With LUMETIDE_SCREENSHOT_DIR set, each moment is
// written there as a PNG file to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/backends/sdl/SdlOffscreen.h"
#include "scene/CharacterLayer.h"
#include "story/EndingLayer.h"
#include "story/EvolutionLayer.h"
#include "story/NarrationLayer.h"
#include "tests/game/story/StoryTestSupport.h"

namespace {

using engine::Size;
using story_test::kFramesPerSecond;
using story_test::StoryGame;

// One window to run the tests at; the name goes into both the test's name and the picture file's.
struct Shape {
  const char* name;
  Size frame;
};

class CreatureScreens : public ::testing::TestWithParam<Shape>, protected StoryGame {
 protected:
  // The frame size is set before a test calls startAt, so the game launches into a window of that
  // shape.
  void SetUp() override { h().director().setFrameSize(GetParam().frame); }

  // Draws the director's last frame again offscreen, so the caller must first run the frames it
  // wants to see. Without the variable nothing is drawn. In the 3:4 run, "walk-a" becomes
  // walk-a-3x4.png.
  void shoot(const std::string& what) {
    const char* dir = std::getenv("LUMETIDE_SCREENSHOT_DIR");
    if (!dir) return;
    engine::SdlOffscreen offscreen;
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(offscreen.isReady());
    const engine::Director& d = h().director();
    offscreen.renderer().drawFrame(d.lastFrame(), d.getFrameTransform(), d.getBackgroundColor());
    const auto file =
        std::filesystem::path(dir) / (what + "-" + std::string(GetParam().name) + ".png");
    EXPECT_TRUE(offscreen.renderer().saveFrame(file));
  }

  engine::Sprite& creature() { return *scene()->character()->characterSprite(); }
  std::string shown() { return pictureOf(creature()); }
};

TEST_P(CreatureScreens, AWanderSwapsTheWalkAndStandingPicturesWhileItMoves) {
  startAt(5, true, false);
  const std::string stand = GameManager::characterName(5, 0);
  const std::string walk = GameManager::characterName(5, 1);
  // The wander starts in its own time, so this allows up to 1800 frames for it.
  ASSERT_GE(until([&] { return scene()->character()->state() == CharacterLayer::kWandering; },
                  30 * kFramesPerSecond),
            0);
  // The position is taken at the first walk picture and compared after a full turn of walk, stand
  // and walk.
  ASSERT_GE(until([&] { return shown() == walk; }, kFramesPerSecond), 0);
  const engine::Vec2 first = creature().getPosition();
  frames(2);
  shoot("walk-a");
  ASSERT_GE(until([&] { return shown() == stand; }, kFramesPerSecond), 0);
  // Shows that the standing picture is a step of the wander and not its end.
  EXPECT_EQ(scene()->character()->state(), CharacterLayer::kWandering) << "still on its way";
  frames(2);
  shoot("walk-b");
  ASSERT_GE(until([&] { return shown() == walk; }, kFramesPerSecond), 0);
  frames(2);
  shoot("walk-c");
  const engine::Vec2 later = creature().getPosition();
  // Adds the distances on both axes, so a move along either one counts.
  EXPECT_GT(std::abs(later.x - first.x) + std::abs(later.y - first.y), 0.0f) << "it moved";
}

TEST_P(CreatureScreens, TheLastFormStandsOnItsStage) {
  startAt(12, true, false);
  frames(1);
  EXPECT_EQ(shown(), GameManager::characterName(12, 0));
  EXPECT_TRUE(creature().isVisibleInHierarchy());
  shoot("stage12");
}

TEST_P(CreatureScreens, TheStageFivePopupTellsOfTheSteamItsPictureShows) {
  startAt(4, true, false);
  EvolutionLayer* evolution = scene()->evolutionLayer();
  // The popup is opened directly, since the saved EXP is empty. The save stays in stage 4 while
  // the popup must show the picture of form 5.
  evolution->open(5, 5, 4);
  ASSERT_GE(
      until([&] { return evolution->popupLayer()->isVisibleInHierarchy(); }, 10 * kFramesPerSecond),
      0);
  EXPECT_EQ(evolution->titleLabel()->getString(), "ほかほか湯気が出た！");
  EXPECT_EQ(pictureOf(*evolution->popupCharacter()), GameManager::characterName(5, 0));
  frames(2);
  shoot("evolution5");
}

TEST_P(CreatureScreens, AnEndingNarrationPlaysOverItsPicture) {
  startAt(9, true, true);
  // Full EXP sets the evolution off without a tap; its end must be posted within 240 frames.
  ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * kFramesPerSecond), 0);
  EndingLayer* ending = scene()->endingLayer();
  ASSERT_TRUE(ending->isEnding());
  EXPECT_EQ(pictureOf(*ending->firstPicture()), "ending_scene/ending_9_1.png");
  // Part way through, with the narration's lines over the middle of the picture.
  seconds(12);
  // The twelve seconds moved the wall clock along with 720 frames, and the narration must still be
  // up.
  EXPECT_TRUE(ending->narrationLayer()->isVisibleInHierarchy());
  shoot("ending");
}

// Runs the four tests once per shape, eight runs in all.
INSTANTIATE_TEST_SUITE_P(Phones, CreatureScreens,
                         ::testing::Values(Shape{"3x4", {960, 1280}},
                                           Shape{"9x19_5", {1080, 2340}}),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, hence 9x19_5 for 9:19.5.
                           return std::string(shape.param.name);
                         });

}  // namespace
