/*
 * Checks the harness end to end with a small popup whose button hides it, waits, moves it and
 * posts a notification. Each stage is read back through the harness, so touch delivery, tag
 * lookup, frame timing and recording are tested together.
 */
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "engine/actions/Actions.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"

using namespace engine;
using testing_support::GameHarness;

// The harness as later game tests use it: boot a scene, find a button by its tags, tap it,
// let frames pass, and read what was posted.
TEST(GameHarness, BootTapAdvanceAndReadWhatWasPosted) {
  GameHarness h;
  auto scene = Scene::create();
  auto popup = Layer::create();
  scene->addChild(popup, 9, 3);
  auto item = MenuItem::create(
      Sprite::createWithSpriteFrame(h.addSpriteFrame("ok.png", 80, 40)), Sprite::create(),
      [&](MenuItem&) {
        popup->runAction(sequence(
            hide(), delay(0.2), place({1, 2}),
            call([&] { h.engine().notificationCenter().post(Notifications::kCloseStory); })));
      });
  item->setPosition(426, 568);
  popup->addChild(Menu::create(item), 30, 1);
  item->setTag(5);
  h.runScene(scene);

  MenuItem* found = h.findByTagPath<MenuItem>({3, 1, 5});
  ASSERT_EQ(found, item.get());
  EXPECT_EQ(h.findByTag(5), item.get());
  EXPECT_EQ(h.findByTagPath({3, 99}), nullptr);

  // The sprite frame is 80 x 40, so adding half of each to the corner hits the middle of the
  // button.
  h.tap(found->getWorldBoundingBox().origin + Vec2{40, 20});
  h.advanceFrames(1);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(h.posted().count(Notifications::kCloseStory), 0u);
  // At 60 frames a second 0.2 s is 12 frames; with the single frame above that makes the 13
  // expected at the end.
  h.advanceSeconds(0.2);
  EXPECT_EQ(h.posted().count(Notifications::kCloseStory), 1u);
  EXPECT_EQ(popup->getPosition(), Vec2(1, 2));
  EXPECT_EQ(h.framesRun(), 13u);
}
