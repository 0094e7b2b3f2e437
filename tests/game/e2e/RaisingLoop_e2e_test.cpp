// A headless bot plays a fresh installation from its first frame until the character walks off
// to evolve, checking the saved state along the way.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/Tables.h"
#include "tests/game/story/StoryTestSupport.h"

using engine::Vec2;
using testing_support::GameFixture;

TEST(RaisingLoopEndToEnd, FromAFreshInstallationToTheEvolutionWalk) {
  story_test::StoryGame play;
  GameFixture& game = play.game;
  auto& h = game.h();
  auto& store = h.settings();
  game.launch();
  GameScene* scene = game.gameScene();
  ASSERT_NE(scene, nullptr);
  const int goal = Tables::intOf(game.stageRecord(1), "Exp");
  const float small = Tables::floatOf(game.stageRecord(1), "Small");
  ASSERT_GT(goal, 0);
  ASSERT_GT(small, 0);

  h.advanceFrames(1);
  EXPECT_EQ(store.getInt(SaveKeys::kMainSceneCount), 1);
  EXPECT_EQ(store.getInt(SaveKeys::kStage), 1);
  EXPECT_TRUE(store.getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1)));
  // The first frame opens the stage-1 story over the scene; the player reads it through.
  EXPECT_TRUE(scene->popupOpen());
  EXPECT_FALSE(scene->isMenuEnabled());
  play.readStory();
  EXPECT_FALSE(scene->popupOpen());
  EXPECT_TRUE(scene->isMenuEnabled());

  // What the walk's end looks like, caught as it is posted.
  struct AtWalkEnd {
    bool seen = false;
    float exp = 0;
    int stage = 0;
    Vec2 character;
    bool foodShown = true;
  } atEnd;
  // A watcher sees the post before the scene's own observer opens the popup.
  auto watch = h.engine().notificationCenter().watchAll([&](std::string_view name, const auto&) {
    if (name != Notifications::kEndEvolution) return;
    atEnd = {true, store.getFloat(SaveKeys::kExp), store.getInt(SaveKeys::kStage),
             scene->character()->characterSprite()->getPosition(),
             scene->foodContainer()->isVisible()};
  });

  // Feed whatever food is on the play field, once a second, as a player would.
  const engine::Rect field{GameManager::marginLeft() - 60, 300, 580, 520};
  int bites = 0;
  int seconds = 0;
  while (h.posted().count(Notifications::kEndEvolution) == 0 && seconds < 60 * 60) {
    if (!scene->popupOpen()) {
      for (int i = 0; i < 15; ++i) {
        auto* sprite = scene->food(i)->foodSprite();
        const engine::Rect box = sprite->getWorldBoundingBox();
        const Vec2 at{box.midX(), box.midY()};
        if (!sprite->isVisible() || !field.containsPoint(at)) continue;
        const float before = store.getFloat(SaveKeys::kExp);
        h.tap(at);
        if (store.getFloat(SaveKeys::kExp) > before) {
          ++bites;
          EXPECT_FLOAT_EQ(store.getFloat(SaveKeys::kExp),
                          before + small * (scene->isAwake() ? 1.5f : 1));
        }
        break;
      }
    }
    h.advanceWallClock(1);
    h.advanceFrames(60);
    ++seconds;
    if (scene->popupOpen() && scene->character()->state() == CharacterLayer::kEvolving) {
      EXPECT_FALSE(scene->foodContainer()->isVisible());
      EXPECT_FALSE(scene->isMenuEnabled());
    }
  }
  ASSERT_EQ(h.posted().count(Notifications::kEndEvolution), 1u) << "after " << seconds << " s";
  ASSERT_TRUE(atEnd.seen);
  EXPECT_GE(int(atEnd.exp), goal);
  EXPECT_EQ(atEnd.stage, 1) << "the walk ends in stage 1; the popup writes the new stage";
  EXPECT_EQ(atEnd.character, GameManager::center());
  EXPECT_FALSE(atEnd.foodShown);
  EXPECT_GT(bites, 0);
  EXPECT_GE(h.posted().count(Notifications::kEndPrey), 1u);
  // Then the evolution popup opens, and the new stage is saved as it starts.
  EXPECT_FALSE(scene->character()->isVisible());
  for (int i = 0; i < 15; ++i) EXPECT_FALSE(scene->food(i)->canSpawn);
  EXPECT_EQ(store.getInt(SaveKeys::kStage), 2);
  EXPECT_FLOAT_EQ(store.getFloat(SaveKeys::kExp), 0);
  EXPECT_TRUE(store.getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 2)));
  // A first life's first stage takes a minute or two of attentive play.
  EXPECT_LT(seconds, 10 * 60);
}
