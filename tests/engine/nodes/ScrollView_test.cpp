/*
 * Checks dragging, clamping, animated offsets, clipping and the choice between tap and drag in a
 * scroll view. The fixture places a 580 x 390 view at (100, 200) over content 1000 high, starting
 * at its top. Touches are given in world coordinates, while the content offset is relative to the
 * view.
 */
#include "engine/nodes/ScrollView.h"

#include <gtest/gtest.h>

#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/render/RenderQueue.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {
struct ScrollViewTest : ::testing::Test {
  GameHarness h;
  std::shared_ptr<Scene> scene = Scene::create();
  std::shared_ptr<ScrollView> view = ScrollView::create({580, 390});

  void SetUp() override {
    view->setPosition(100, 200);
    view->setScrollContentSize({580, 1000});
    // The offset places the content's bottom edge relative to the view's, so it runs from 390 -
    // 1000 = -610 at the top of the content to 0 at its bottom.
    view->setContentOffset({0, 390 - 1000});  // the top of the content in view
    scene->addChild(view);
    h.runScene(scene);
  }
};
}  // namespace

TEST_F(ScrollViewTest, DragMovesTheContentWithinItsEdges) {
  h.drag({300, 300}, {300, 200}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -610) << "already at the top: cannot go further";
  h.drag({300, 300}, {300, 500}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -410);
  // Each drag is worth 370: the first takes the offset from -410 to -40, and the second would pass
  // 0 and has to stop there.
  h.drag({300, 210}, {300, 580}, 5);
  h.drag({300, 210}, {300, 580}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, 0) << "the bottom of the content is the limit";
  EXPECT_FALSE(view->isDragging());
}

TEST_F(ScrollViewTest, TouchesOutsideTheViewOrWhileHiddenDoNotScroll) {
  // The view begins at x = 100, so this drag starts to the left of it.
  h.drag({50, 300}, {50, 500}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -610);
  view->setVisible(false);
  h.drag({300, 300}, {300, 500}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -610);
}

TEST_F(ScrollViewTest, ContentShorterThanTheViewStaysAtItsTop) {
  view->setScrollContentSize({580, 100});
  // With content shorter than the view, the offset that aligns the tops is 390 - 100 = 290, and no
  // drag may change it.
  view->setContentOffset({0, 290});
  h.drag({300, 300}, {300, 100}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, 290);
}

TEST_F(ScrollViewTest, AnimatedOffsetArrivesAndDrawingIsClippedToTheView) {
  view->setContentOffset({0, -300}, true);
  // Nine frames are enough for the animation to end, which the comparison with the final value
  // depends on.
  h.advanceFrames(9);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -300);

  view->getContainer()->addChild(LayerColor::create({255, 255, 255, 255}, 580, 1000));
  h.advanceFrames(1);
  const auto& cmds = h.director().lastFrame().commands();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].kind, DrawCommand::Kind::PushClip);
  // The clip is the view's own rectangle in world coordinates, and the content has to be drawn
  // between the push and the pop.
  EXPECT_EQ(cmds[0].clip, Rect(100, 200, 580, 390));
  EXPECT_EQ(cmds[1].kind, DrawCommand::Kind::SolidQuad);
  EXPECT_EQ(cmds[2].kind, DrawCommand::Kind::PopClip);
}

// A button on the scrolling content: a tap, even a slightly wobbly one, presses it; a drag that
// starts on it scrolls the content with the finger and presses nothing.
TEST_F(ScrollViewTest, ADragThatStartsOnAButtonScrollsAndATapPressesIt) {
  int presses = 0;
  auto item = MenuItem::create(LayerColor::create({255, 255, 255, 255}, 300, 120),
                               LayerColor::create({128, 128, 128, 255}, 300, 120),
                               [&](MenuItem&) { ++presses; });
  item->setAnchorPoint({0.5f, 0.5f});
  // The top of the content shows from view y 0 to 390; the button sits in it at view y 200.
  item->setPosition({290, 1000 - 390 + 200});
  view->getContainer()->addChild(Menu::create(item));
  h.advanceFrames(1);
  // The button's centre is at 810 in the content; 810 - 610 + 200 gives 400 in the world, and 290
  // + 100 gives 390.
  const Vec2 onButton{390, 400};

  h.tap(onButton);
  // A movement of (5, -6) still has to count as a tap, so it presses the button and leaves the
  // offset alone.
  h.drag(onButton, onButton + Vec2{5, -6}, 3);
  EXPECT_EQ(presses, 2);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -610);

  h.drag(onButton, onButton + Vec2{0, 150}, 6);
  EXPECT_EQ(presses, 2) << "a drag is not a press";
  // From -610 the full 150 leads to -460, so the distance covered before the drag was recognised
  // is not lost.
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -460) << "the content followed the whole drag";
  EXPECT_FALSE(view->isDragging());
  EXPECT_FALSE(item->isSelected());

  h.tap(onButton + Vec2{0, 150});
  EXPECT_EQ(presses, 3) << "the button moved up with the content and still presses";
}
