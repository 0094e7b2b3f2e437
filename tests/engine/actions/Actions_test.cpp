/*
 * Pins the exact frame on which actions start, change their node and end, at 60 frames a second.
 * The fixture puts a sprite into a running scene; tests give it actions and step the harness, so
 * time moves only through advanceFrames and results can be counted in frames. Later tests turn to
 * lifetime: callbacks that stop, replace or remove what is running them, nodes taken off the
 * stage, and tags spread over thousands of nodes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/actions/Actions.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

// Members are built in this order and destroyed in reverse, so the harness exists before the nodes
// are created and outlives the fixture's pointers to them.
struct ActionsTest : ::testing::Test {
  GameHarness h;
  std::shared_ptr<Scene> scene = Scene::create();
  std::shared_ptr<Sprite> sprite = Sprite::create();

  void SetUp() override {
    scene->addChild(sprite);
    h.runScene(scene);
  }

  // The frames (1-based, counted from the run) in which `probe` is true, over `frames` frames.
  template <class Probe>
  std::vector<int> framesWhere(int frames, Probe probe) {
    // The probe is read after each step, so frame f is the state once f frames have run. The clock
    // is not reset afterwards.
    std::vector<int> out;
    for (int f = 1; f <= frames; ++f) {
      h.advanceFrames(1);
      if (probe()) out.push_back(f);
    }
    return out;
  }
};

// Both ends are included; a from above to gives an empty list.
std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST_F(ActionsTest, MoveToIsLinearAndEndsOnItsFrame) {
  sprite->setPosition(0, 0);
  sprite->runAction(moveTo(0.6, {120, 60}));
  h.advanceFrames(18);
  EXPECT_NEAR(sprite->getPosition().x, 60, 1e-3);
  EXPECT_NEAR(sprite->getPosition().y, 30, 1e-3);
  // After 35 frames the move must still be running; one that ended a frame early would fail the
  // next check.
  h.advanceFrames(17);
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
  h.advanceFrames(1);  // frame 36 = 0.6 s
  EXPECT_EQ(sprite->getPosition(), Vec2(120, 60));
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, InstantActionsAfterAnIntervalRunInTheFrameItEnds) {
  int calledAt = -1;
  sprite->setVisible(false);
  // Inside a callback framesRun() does not count the current frame yet, hence the + 1: the delay
  // ends on frame 30, where the counter still says 29.
  sprite->runAction(sequence(delay(0.5), show(), call([&] { calledAt = int(h.framesRun()) + 1; })));
  const int start = int(h.framesRun());
  h.advanceFrames(29);
  EXPECT_FALSE(sprite->isVisible());
  EXPECT_EQ(calledAt, -1);
  h.advanceFrames(1);
  EXPECT_TRUE(sprite->isVisible());
  EXPECT_EQ(calledAt - start, 30);
}

TEST_F(ActionsTest, LeadingInstantActionsRunOnTheFirstFrame) {
  sprite->setVisible(false);
  bool enabled = false;
  sprite->runAction(sequence(show(), call([&] { enabled = true; })));
  EXPECT_FALSE(sprite->isVisible()) << "nothing happens before a frame";
  h.advanceFrames(1);
  EXPECT_TRUE(sprite->isVisible());
  EXPECT_TRUE(enabled);
}

TEST_F(ActionsTest, BlinkHidesFirstHalfShowsSecondAndRestoresVisibility) {
  struct Case {
    bool visibleBefore;
    int blinks;
    double seconds;
    std::vector<int> shownFrames;  // within 1 .. frames+5
  };
  // One 0.5 s blink: hidden for frames 1..14, shown 15..29, then back as before from frame 30.
  const Case cases[] = {
      {false, 1, 0.5, range(15, 29)},
      {true, 1, 0.5,
       [] {
         // The blink shows the sprite in frames 15..29, and from 30 the restored visibility keeps
         // it shown, so the two stretches join.
         auto v = range(15, 35);
         return v;
       }()},
      // Two blinks in 0.5 s: quarters of 7.5 frames.
      {false, 2, 0.5,
       [] {
         // Each blink lasts 15 frames and shows its second half: from 7.5, so 8..14, then from 15
         // + 7.5 = 22.5, so 23..29.
         auto v = range(8, 14);
         auto w = range(23, 29);
         v.insert(v.end(), w.begin(), w.end());
         return v;
       }()},
  };
  for (const Case& c : cases) {
    sprite->stopAllActions();
    sprite->setVisible(c.visibleBefore);
    sprite->runAction(blink(c.seconds, c.blinks));
    // 35 frames run five past the end of the blink, which is where the restored visibility shows.
    auto shown = framesWhere(35, [&] { return sprite->isVisible(); });
    EXPECT_EQ(shown, c.shownFrames) << "blinks=" << c.blinks << " before=" << c.visibleBefore;
  }
}

TEST_F(ActionsTest, EvolutionFlashPatternLandsOnExactFrames) {
  // Wait 0.2 s, then four times: wait d, blink once in 0.5 s. The layer starts hidden.
  sprite->setVisible(false);
  std::vector<ActionPtr> steps;
  steps.push_back(delay(0.2));
  for (double d : {0.3, 0.3, 0.2, 0.2}) {
    steps.push_back(delay(d));
    steps.push_back(blink(0.5, 1));
  }
  sprite->runAction(sequence(std::move(steps)));
  auto shown = framesWhere(240, [&] { return sprite->isVisible(); });
  // Shown from 0.75-1.0 s, 1.55-1.8 s, 2.25-2.5 s and 2.95-3.2 s: frames 45..59, 93..107, ...
  std::vector<int> expected;
  // The first blink starts at 0.2 + 0.3 = 0.5 s. Its second half begins at 0.75 s, frame 45, and
  // it ends at 1.0 s, frame 60, which is already hidden again.
  for (auto [from, to] : {std::pair{45, 59}, {93, 107}, {135, 149}, {177, 191}}) {
    auto r = range(from, to);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(sprite->isVisible());
}

TEST_F(ActionsTest, SpawnOfMoveAndAnimationEndTogetherAndTheSequenceGoesOn) {
  // The move takes 2.4 s and the animation 2 x 0.3 x 4 = 2.4 s, so both end on frame 144 and the
  // callback runs there.
  auto walk = h.addSpriteFrame("walk.png", 10, 10);
  auto stand = h.addSpriteFrame("stand.png", 12, 12);
  int endedAt = -1;
  const int start = int(h.framesRun());
  sprite->setPosition(0, 0);
  // n = 4: a 2.4 s move beside a two-frame animation at 0.3 s per frame, 4 loops.
  sprite->runAction(sequence(spawn(moveTo(2.4, {240, 0}), animate({{walk, stand}, 0.3, 4})),
                             call([&] { endedAt = int(h.framesRun()) + 1; })));
  EXPECT_TRUE(sprite->isFrameDisplayed(walk)) << "the first frame shows at once";
  std::vector<int> standFrames = framesWhere(144, [&] { return sprite->isFrameDisplayed(stand); });
  EXPECT_EQ(endedAt - start, 144);
  EXPECT_EQ(sprite->getPosition(), Vec2(240, 0));
  EXPECT_TRUE(sprite->isFrameDisplayed(stand)) << "the animation keeps its last frame";
  // The picture changes every 18 frames.
  EXPECT_EQ(standFrames.front(), 18);
  EXPECT_EQ(std::count(standFrames.begin(), standFrames.end(), 35), 1);
  EXPECT_EQ(std::count(standFrames.begin(), standFrames.end(), 36), 0);
  // Each loop of 36 frames shows stand for 18 of them, from 18..35 to 126..143. Frame 144 is the
  // extra one, because the last picture stays.
  EXPECT_EQ(standFrames.size(), 4u * 18u + 1u);
}

TEST_F(ActionsTest, FadesAndScales) {
  sprite->setOpacity(0);
  sprite->runAction(sequence(fadeIn(1.0), fadeTo(0.5, 100), fadeOut(0)));
  // Half of the one-second fade: 127.5 of 255, hence the tolerance of 1.
  h.advanceFrames(30);
  EXPECT_NEAR(sprite->getOpacity(), 128, 1);
  h.advanceFrames(30);
  EXPECT_EQ(sprite->getOpacity(), 255);
  h.advanceFrames(30);
  EXPECT_EQ(sprite->getOpacity(), 0)
      << "a zero-length fade ends in the same frame as the one before";

  sprite->setScale(1);
  sprite->runAction(scaleTo(1.0, 2.0f, 0.5f));
  h.advanceFrames(60);
  EXPECT_FLOAT_EQ(sprite->getScaleX(), 2.0f);
  EXPECT_FLOAT_EQ(sprite->getScaleY(), 0.5f);
}

TEST_F(ActionsTest, RepeatRunsNTimesAndForeverUntilStopped) {
  int calls = 0;
  sprite->runAction(repeat(sequence(delay(0.1), call([&] { ++calls; })), 3));
  // Three rounds take only 18 frames, so a fourth would have ample time to show.
  h.advanceFrames(60);
  EXPECT_EQ(calls, 3);

  // The share pulse: appear at scale 1, then fade out over 1 s while growing to 1.1, forever.
  sprite->runAction(repeatForever(sequence(callWithTarget([](Node& n) {
                                             n.setScale(1);
                                             n.setOpacity(255);
                                           }),
                                           spawn(fadeOut(1.0), scaleTo(1.0, 1.1f)))),
                    77);
  // One and a half rounds of 60 frames. The half-way values also prove that the callback reset
  // scale and opacity at the start of the second round; without it they would stay at 1.1 and 0.
  h.advanceFrames(90);
  EXPECT_NEAR(sprite->getOpacity(), 128, 1);
  EXPECT_NEAR(sprite->getScale(), 1.05f, 1e-3);
  // Stopping leaves the values where they were; nothing is wound back or finished.
  sprite->stopActionByTag(77);
  h.advanceFrames(10);
  EXPECT_NEAR(sprite->getOpacity(), 128, 1);
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, TagsFindAndStopOnlyTheirActions) {
  sprite->runAction(moveTo(1, {10, 10}), 1000);
  sprite->runAction(fadeOut(1));
  ASSERT_NE(sprite->getActionByTag(1000), nullptr);
  EXPECT_EQ(sprite->getActionByTag(5), nullptr);
  sprite->stopActionByTag(1000);
  EXPECT_EQ(sprite->getActionByTag(1000), nullptr);
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
  sprite->stopAllActions();
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

// The sequence is stopped from inside its own step, so the running action must notice this before
// it goes on to the next one.
TEST_F(ActionsTest, ACallbackThatStopsItsSequenceEndsIt) {
  bool laterRan = false;
  sprite->runAction(
      sequence(call([&] { sprite->stopAllActions(); }), call([&] { laterRan = true; })));
  h.advanceFrames(2);
  EXPECT_FALSE(laterRan);
}

// The old sequence ends after the new one has been added to the same node, and ending it must not
// take the new one along.
TEST_F(ActionsTest, ACallbackThatReplacesItsActionKeepsTheNewOne) {
  int second = 0;
  sprite->runAction(sequence(call([&] {
    sprite->stopAllActions();
    sprite->runAction(sequence(delay(0.1), call([&] { ++second; })));
  })));
  h.advanceFrames(10);
  EXPECT_EQ(second, 1);
}

TEST_F(ActionsTest, ANodeRemovingItselfInsideItsActionIsSafe) {
  auto popup = Layer::create();
  scene->addChild(popup);
  std::weak_ptr<Node> weak = popup;
  bool after = false;
  popup->runAction(sequence(hide(), removeSelf(), call([&] { after = true; })));
  // Leaves the scene as the popup's owner, so removeSelf() lets go of the node while its own
  // sequence is still running.
  popup.reset();
  h.advanceFrames(3);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(after) << "removal with cleanup stops the rest of the sequence";
}

TEST_F(ActionsTest, ActionsStandStillOffStageAndEndWithTheirNode) {
  auto offstage = Sprite::create();
  offstage->runAction(moveTo(0.5, {100, 0}));
  h.advanceFrames(60);
  EXPECT_EQ(offstage->getPosition(), Vec2(0, 0)) << "not running: the action waits";
  scene->addChild(offstage);
  // 30 frames are the whole 0.5 s, so none of the 60 frames spent off stage counted towards the
  // move.
  h.advanceFrames(30);
  EXPECT_EQ(offstage->getPosition(), Vec2(100, 0));

  int calls = 0;
  auto doomed = Sprite::create();
  scene->addChild(doomed);
  doomed->runAction(repeatForever(sequence(delay(0.1), call([&] { ++calls; }))));
  h.advanceFrames(6);
  EXPECT_EQ(calls, 1);
  doomed->removeFromParent(false);  // no cleanup: only destruction ends the action
  doomed.reset();
  h.advanceFrames(30);
  EXPECT_EQ(calls, 1);
  // Counts over the whole engine: the first sprite's move has finished, and the destroyed node
  // must leave nothing behind.
  EXPECT_EQ(h.engine().actionManager().totalCount(), 0u);
}

// Guards against skipping a neighbour when actions are taken out one after another. The later
// position check would catch a move that still runs unseen.
TEST_F(ActionsTest, StoppingAllActionsStopsEveryOneOfThem) {
  for (int i = 0; i < 4; ++i)
    sprite->runAction(moveTo(1, {10.0f * static_cast<float>(i), 0}), 100 + i);
  ASSERT_EQ(sprite->getNumberOfRunningActions(), 4u);
  sprite->stopAllActions();
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sprite->getActionByTag(100 + i), nullptr) << i;
  const Vec2 before = sprite->getPosition();
  h.advanceFrames(30);
  EXPECT_EQ(sprite->getPosition(), before);
}

TEST_F(ActionsTest, TagsStayRightAmongThousandsOfNodesAndActions) {
  std::vector<std::shared_ptr<Sprite>> nodes;
  for (int i = 0; i < 3000; ++i) {
    auto n = Sprite::create();
    scene->addChild(n);
    n->runAction(moveTo(10, {1, 1}), 7);
    // The second tag is the node's own index, so a lookup that strayed to another node would
    // return the wrong number. Node 7 has two actions with tag 7; being odd, it is not touched by
    // the stops below.
    n->runAction(fadeOut(10), i);
    nodes.push_back(n);
  }
  for (std::size_t i = 0; i < 3000; i += 2) nodes[i]->stopActionByTag(7);
  // The vector still holds the removed nodes, so they can be asked below whether the cleanup ended
  // their actions.
  for (std::size_t i = 0; i < 3000; i += 3) nodes[i]->removeFromParent(true);
  h.advanceFrames(1);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const auto& node = nodes[static_cast<std::size_t>(i)];
    if (i % 3 == 0) {
      EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
      continue;
    }
    // Tag 7 was stopped on even nodes, so among those still on stage only odd ones keep it.
    EXPECT_EQ(node->getActionByTag(7) != nullptr, i % 2 != 0);
    ASSERT_NE(node->getActionByTag(i), nullptr);
    EXPECT_EQ(node->getActionByTag(i)->getTag(), i);
    // Looks for a tag this node never had. Node 1 does own tag 1, so it is asked for 2.
    EXPECT_EQ(node->getActionByTag(i == 1 ? 2 : 1), nullptr);
  }
  // The sprite of the fixture keeps only its own actions.
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}
