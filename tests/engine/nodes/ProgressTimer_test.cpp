/*
 * Checks which part of its picture a bar timer shows, first as fractions of the whole and then as
 * the quad that is drawn. The change rate selects the axis that shrinks and the midpoint the place
 * the bar grows from, in unit coordinates with y pointing up.
 */
#include "engine/nodes/ProgressTimer.h"

#include <gtest/gtest.h>

#include "engine/render/RenderQueue.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

TEST(ProgressTimer, BarWindowFollowsRateMidpointAndPercentage) {
  GameHarness h;
  struct Case {
    Vec2 rate, mid;
    float percent;
    Rect window;
  };
  const Case cases[] = {
      // The EXP gauge: fills upward from the bottom.
      {{0, 1}, {0, 0}, 0, {0, 0, 1, 0}},
      {{0, 1}, {0, 0}, 25, {0, 0, 1, 0.25f}},
      {{0, 1}, {0, 0}, 100, {0, 0, 1, 1}},
      // Left to right, right to left, from the middle outward.
      {{1, 0}, {0, 0}, 40, {0, 0, 0.4f, 1}},
      {{1, 0}, {1, 0}, 40, {0.6f, 0, 0.4f, 1}},
      {{1, 0}, {0.5f, 0}, 50, {0.25f, 0, 0.5f, 1}},
      // Out-of-range percentages are clamped.
      {{0, 1}, {0, 0}, 150, {0, 0, 1, 1}},
      {{0, 1}, {0, 0}, -5, {0, 0, 1, 0}},
  };
  auto timer = ProgressTimer::create(Sprite::createWithTexture(h.addTexture("bar.png", 20, 200)));
  // One timer serves all cases, so each sets all three inputs. The window starts at midpoint * (1
  // - fraction): 40 percent from midpoint 1 starts at 0.6, and 50 percent from 0.5 starts at 0.25.
  for (const Case& c : cases) {
    timer->setBarChangeRate(c.rate);
    timer->setMidpoint(c.mid);
    timer->setPercentage(c.percent);
    const Rect w = timer->visibleFraction();
    SCOPED_TRACE(testing::Message() << "percent " << c.percent << " mid " << c.mid.x);
    EXPECT_NEAR(w.minX(), c.window.minX(), 1e-5);
    EXPECT_NEAR(w.minY(), c.window.minY(), 1e-5);
    EXPECT_NEAR(w.size.width, c.window.size.width, 1e-5);
    EXPECT_NEAR(w.size.height, c.window.size.height, 1e-5);
  }
}

TEST(ProgressTimer, DrawsTheBottomOfThePictureWhenFillingUpward) {
  GameHarness h;
  auto scene = Scene::create();
  auto timer = ProgressTimer::create(Sprite::createWithTexture(h.addTexture("bar.png", 20, 200)));
  timer->setBarChangeRate({0, 1});
  timer->setMidpoint({0, 0});
  timer->setPercentage(25);
  timer->setPosition(100, 300);
  scene->addChild(timer);
  h.runScene(scene);
  h.advanceFrames(1);
  const auto& cmds = h.director().lastFrame().commands();
  ASSERT_EQ(cmds.size(), 1u);
  // A quarter of the 200-unit height is 50, while the width stays whole.
  EXPECT_EQ(cmds[0].size, Size(20, 50));
  // Texture rows run top-down: the bottom quarter starts 150 pixels down.
  EXPECT_EQ(cmds[0].textureRect, Rect(0, 150, 20, 50));
  // The 20 x 200 picture is centred on (100, 300), so its corner is (90, 200); the visible part
  // stays there instead of being centred anew.
  const Vec2 bottomLeft = cmds[0].transform.apply(Vec2{0, 0});
  EXPECT_NEAR(bottomLeft.x, 90, 1e-4);
  EXPECT_NEAR(bottomLeft.y, 200, 1e-4);

  timer->setPercentage(0);
  h.advanceFrames(1);
  // An empty bar must add no command at all, not a quad of zero height.
  EXPECT_TRUE(h.director().lastFrame().commands().empty());
}
