#include "engine/nodes/ScrollView.h"

#include <gtest/gtest.h>

#include "engine/nodes/LayerColor.h"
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
  h.drag({300, 210}, {300, 580}, 5);
  h.drag({300, 210}, {300, 580}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, 0) << "the bottom of the content is the limit";
  EXPECT_FALSE(view->isDragging());
}

TEST_F(ScrollViewTest, TouchesOutsideTheViewOrWhileHiddenDoNotScroll) {
  h.drag({50, 300}, {50, 500}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -610);
  view->setVisible(false);
  h.drag({300, 300}, {300, 500}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -610);
}

TEST_F(ScrollViewTest, ContentShorterThanTheViewStaysAtItsTop) {
  view->setScrollContentSize({580, 100});
  view->setContentOffset({0, 290});
  h.drag({300, 300}, {300, 100}, 5);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, 290);
}

TEST_F(ScrollViewTest, AnimatedOffsetArrivesAndDrawingIsClippedToTheView) {
  view->setContentOffset({0, -300}, true);
  h.advanceFrames(9);
  EXPECT_FLOAT_EQ(view->getContentOffset().y, -300);

  view->getContainer()->addChild(LayerColor::create({255, 255, 255, 255}, 580, 1000));
  h.advanceFrames(1);
  const auto& cmds = h.director().lastFrame().commands();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].kind, DrawCommand::Kind::PushClip);
  EXPECT_EQ(cmds[0].clip, Rect(100, 200, 580, 390));
  EXPECT_EQ(cmds[1].kind, DrawCommand::Kind::SolidQuad);
  EXPECT_EQ(cmds[2].kind, DrawCommand::Kind::PopClip);
}
