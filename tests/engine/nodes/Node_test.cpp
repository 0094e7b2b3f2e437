/*
 * Tests the node tree: boxes and coordinate conversion, child order, lifecycle hooks, visibility,
 * the draw list and sprite content sizes. Each test creates its own GameHarness before any node.
 * The geometry and ordering tests work on nodes outside a scene, while the lifecycle and drawing
 * tests pass a scene to the harness so that hooks fire and frames are drawn. The lifecycle test
 * compares entries that LoggingNode hooks append to a vector shared through g_log.
 */
#include "engine/nodes/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/RenderQueue.h"
#include "engine/textures/SpriteFrameCache.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

// The hooks dereference this unchecked, so it must point at a live vector before a LoggingNode
// enters, exits or is cleaned up.
std::vector<std::string>* g_log = nullptr;

// Each hook logs before calling Node's version, which goes on to the children, so a parent's entry
// precedes its children's. onExit does the reverse.
class LoggingNode : public Node {
 public:
  explicit LoggingNode(std::string name) : name_(std::move(name)) {}
  void onEnter() override {
    g_log->push_back(name_ + ".enter");
    Node::onEnter();
  }
  void onEnterTransitionDidFinish() override {
    g_log->push_back(name_ + ".finish");
    Node::onEnterTransitionDidFinish();
  }
  void onExitTransitionDidStart() override {
    g_log->push_back(name_ + ".exitStart");
    Node::onExitTransitionDidStart();
  }
  void onExit() override {
    Node::onExit();  // children leave first
    g_log->push_back(name_ + ".exit");
  }
  void cleanup() override {
    g_log->push_back(name_ + ".cleanup");
    Node::cleanup();
  }

 private:
  std::string name_;
};

// Compares the minimum corner and the size, with a tolerance because the boxes come out of float
// transforms.
void expectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.minX(), x, 1e-3);
  EXPECT_NEAR(r.minY(), y, 1e-3);
  EXPECT_NEAR(r.size.width, w, 1e-3);
  EXPECT_NEAR(r.size.height, h, 1e-3);
}

}  // namespace

TEST(Node, BoundingBoxFollowsAnchorScaleAndPosition) {
  GameHarness h;
  struct Case {
    Vec2 anchor;
    float sx, sy;
    bool ignoreAnchor;
    Rect expected;
  };
  // A 100 x 50 node at (200, 300).
  const Case cases[] = {
      {{0, 0}, 1, 1, false, {200, 300, 100, 50}},
      {{0.5f, 0.5f}, 1, 1, false, {150, 275, 100, 50}},
      {{0.5f, 0.5f}, 2, 0.5f, false, {100, 287.5f, 200, 25}},
      {{1, 1}, 1, 1, false, {100, 250, 100, 50}},
      // Layers put their bottom-left at the position and scale about the anchor.
      {{0.5f, 0.5f}, 1, 1, true, {200, 300, 100, 50}},
      {{0.5f, 0.5f}, 2, 2, true, {150, 275, 200, 100}},
  };
  // Without the ignore flag the anchor lands on the position: anchor 0.5,0.5 with scale 2,0.5
  // gives the corner 200 - 0.5*100*2 = 100 and 300 - 0.5*50*0.5 = 287.5. With the flag, the
  // unscaled box starts at (200, 300), so its centre is (250, 325); doubling about that centre
  // moves the corner to (150, 275).
  for (const Case& c : cases) {
    auto n = Node::create();
    n->setContentSize({100, 50});
    n->setPosition(200, 300);
    n->setAnchorPoint(c.anchor);
    n->setScaleX(c.sx);
    n->setScaleY(c.sy);
    n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
    // All cases share one check, so the trace tells which one failed.
    SCOPED_TRACE(testing::Message() << "anchor " << c.anchor.x << "," << c.anchor.y << " scale "
                                    << c.sx << "," << c.sy << " ignore " << c.ignoreAnchor);
    expectRect(n->getBoundingBox(), c.expected.minX(), c.expected.minY(), c.expected.size.width,
               c.expected.size.height);
  }
}

TEST(Node, WorldBoxAndNodeSpaceThroughNestedParents) {
  GameHarness h;
  auto outer = Node::create();
  outer->setPosition(100, 100);
  outer->setScale(2);
  auto inner = Sprite::create();
  inner->setContentSize({10, 10});  // anchored at its centre
  inner->setPosition(20, 30);
  outer->addChild(inner);
  // The centre lands at 100 + 2*20 = 140 and 100 + 2*30 = 160. The size doubles to 20, which puts
  // the corner 10 lower on both axes.
  expectRect(inner->getWorldBoundingBox(), 130, 150, 20, 20);
  // Node space starts at the content's bottom-left corner, not at the anchor, so the centre of the
  // 10 x 10 sprite reads as (5, 5).
  const Vec2 local = inner->convertToNodeSpace({140, 160});
  EXPECT_NEAR(local.x, 5, 1e-4);
  EXPECT_NEAR(local.y, 5, 1e-4);
  const Vec2 back = inner->convertToWorldSpace(local);
  EXPECT_NEAR(back.x, 140, 1e-4);
  EXPECT_NEAR(back.y, 160, 1e-4);
}

TEST(Node, ChildrenInZOrderThenInsertionOrderAndFoundByTag) {
  GameHarness h;
  auto parent = Node::create();
  auto a = Node::create(), b = Node::create(), c = Node::create(), d = Node::create();
  parent->addChild(a, 5, 1);
  parent->addChild(b, 0, 2);
  parent->addChild(c, 5, 3);
  parent->addChild(d, -1, 2);
  std::vector<int> order;
  for (const auto& n : parent->getChildren()) order.push_back(n->getTag());
  // The z orders are d -1, b 0, then a and c at 5, where a was added first. Tag 2 is given to both
  // b and d on purpose, so the lookup below has a duplicate to choose from.
  EXPECT_EQ(order, (std::vector<int>{2, 2, 1, 3}));
  EXPECT_EQ(parent->getChildByTag(2), d.get()) << "first in drawing order";
  EXPECT_EQ(parent->getChildByTag(3), c.get());
  EXPECT_EQ(parent->getChildByTag(42), nullptr);

  // A new z order must re-sort a child already in place: -5 puts c ahead of d at -1.
  c->setLocalZOrder(-5);
  EXPECT_EQ(parent->getChildren().front(), c);
  c->removeFromParent();
  EXPECT_EQ(c->getParent(), nullptr);
  EXPECT_EQ(parent->getChildByTag(3), nullptr);
  parent->removeChildByTag(1);
  EXPECT_EQ(parent->getChildrenCount(), 2u);
}

TEST(Node, LifecycleOrder) {
  GameHarness h;
  std::vector<std::string> log;
  g_log = &log;
  auto scene = Scene::create();
  auto parent = std::make_shared<LoggingNode>("parent");
  // Neither node is running yet, so adding the child logs nothing until the scene runs.
  parent->addChild(std::make_shared<LoggingNode>("child"));
  scene->addChild(parent);
  h.runScene(scene);
  // The enter pass covers the whole subtree before the finish pass begins.
  EXPECT_EQ(log, (std::vector<std::string>{"parent.enter", "child.enter", "parent.finish",
                                           "child.finish"}));
  log.clear();

  // Added to a running parent: entered at once.
  auto late = std::make_shared<LoggingNode>("late");
  parent->addChild(late);
  EXPECT_EQ(log, (std::vector<std::string>{"late.enter", "late.finish"}));
  EXPECT_TRUE(late->isRunning());
  log.clear();

  parent->removeFromParent();
  // Three passes over the subtree: exitStart from the parent down, exit from the children up,
  // cleanup from the parent down.
  EXPECT_EQ(log, (std::vector<std::string>{"parent.exitStart", "child.exitStart", "late.exitStart",
                                           "child.exit", "late.exit", "parent.exit",
                                           "parent.cleanup", "child.cleanup", "late.cleanup"}));
  EXPECT_FALSE(late->isRunning());
  // The log stays attached until the director has ended, so a hook run by that call would still
  // have a vector to write to.
  h.director().end();
  g_log = nullptr;
}

// The scene starts with two children. While it is entering them, the first adds a plain node and
// removes the one tagged 7, so two remain, and the newcomer must be running as well.
TEST(Node, HooksMayChangeTheirSiblingsWhileTheTreeIsWalked) {
  GameHarness h;
  struct Adder : Node {
    void onEnter() override {
      Node::onEnter();
      if (auto* p = getParent()) {
        p->addChild(Node::create());
        p->removeChildByTag(7);
      }
    }
  };
  auto scene = Scene::create();
  scene->addChild(std::make_shared<Adder>());
  scene->addChild(Node::create(), 0, 7);
  h.runScene(scene);
  EXPECT_EQ(scene->getChildrenCount(), 2u);
  for (const auto& c : scene->getChildren()) EXPECT_TRUE(c->isRunning());
}

TEST(Node, VisibilityInHierarchy) {
  GameHarness h;
  auto a = Node::create();
  auto b = Node::create();
  a->addChild(b);
  EXPECT_TRUE(b->isVisibleInHierarchy());
  a->setVisible(false);
  EXPECT_FALSE(b->isVisibleInHierarchy());
  // Hiding the parent leaves the child's own flag untouched.
  EXPECT_TRUE(b->isVisible());
}

TEST(Node, DrawListHonoursOrderVisibilityTintAndCascadingOpacity) {
  GameHarness h;
  auto tex = h.addTexture("a.png", 40, 20);
  auto scene = Scene::create();
  auto dim = LayerColor::create({30, 30, 30, 220});
  // Added first but with the higher z order, so it must be drawn after the sprite under parent.
  scene->addChild(dim, 9);
  auto parent = Node::create();
  parent->setOpacity(128);
  parent->setCascadeOpacityEnabled(true);
  parent->setColor({255, 0, 0});
  scene->addChild(parent, 1);
  auto tinted = Sprite::createWithTexture(tex);
  tinted->setColor({120, 120, 120});
  tinted->setFlippedX(true);
  parent->addChild(tinted);
  auto hidden = Sprite::createWithTexture(tex);
  hidden->setVisible(false);
  parent->addChild(hidden);
  h.runScene(scene);
  h.advanceFrames(1);

  const auto& cmds = h.director().lastFrame().commands();
  // Only the tinted sprite and the layer draw: the hidden sprite and the plain nodes add no
  // commands.
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].kind, DrawCommand::Kind::TexturedQuad);
  EXPECT_EQ(cmds[0].texture, tex.get());
  EXPECT_TRUE(cmds[0].flipX);
  // Colour does not cascade unless asked; opacity does here.
  EXPECT_EQ(cmds[0].color, (Color4B{120, 120, 120, 128}));
  EXPECT_EQ(cmds[1].kind, DrawCommand::Kind::SolidQuad);
  EXPECT_EQ(cmds[1].color, (Color4B{30, 30, 30, 220}));
  // A window-sized layer colours past the design area too, into any bands around it.
  const Rect covered = cmds[1].transform.apply(Rect(0, 0, cmds[1].size.width, cmds[1].size.height));
  const Size win = h.director().getWinSize();
  // The layer must reach half a window past each edge: a window 100 wide needs cover from -50 to
  // 150.
  EXPECT_LE(covered.minX(), -win.width / 2);
  EXPECT_LE(covered.minY(), -win.height / 2);
  EXPECT_GE(covered.maxX(), 1.5f * win.width);
  EXPECT_GE(covered.maxY(), 1.5f * win.height);
}

TEST(Sprite, TextureRectAndFramesSetTheContentSize) {
  GameHarness h;
  auto tex = h.addTexture("sheet.png", 256, 128);
  auto s = Sprite::createWithTexture(tex);
  EXPECT_EQ(s->getContentSize(), Size(256, 128));
  EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
  s->setTextureRect({0, 0, 64, 32});
  EXPECT_EQ(s->getContentSize(), Size(64, 32));

  h.engine().spriteFrameCache().addSpriteFrame("btn.png",
                                               SpriteFrame::create(tex, {10, 20, 30, 40}));
  auto framed = Sprite::createWithSpriteFrameName("btn.png");
  EXPECT_EQ(framed->getTexture(), tex);
  // The frame's rectangle is x, y, width, height; only the last two become the content size.
  EXPECT_EQ(framed->getTextureRect(), Rect(10, 20, 30, 40));
  EXPECT_EQ(framed->getContentSize(), Size(30, 40));

  auto missing = Sprite::createWithSpriteFrameName("nope.png");
  EXPECT_EQ(missing->getTexture(), nullptr) << "a missing frame gives an empty sprite";
  // A missing file also yields a sprite object without a texture, not a null pointer.
  auto file = Sprite::create("a-file-that-is-not-there.png");
  EXPECT_EQ(file->getTexture(), nullptr);
}
