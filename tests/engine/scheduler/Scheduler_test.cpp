/*
 * Checks per-frame updates and named timers by running nodes in a live scene and counting frames
 * of 1/60 second. The fixture puts a CountingLayer into a running scene; tests schedule work on
 * it, advance the harness, then compare call counts and frame numbers. Timers are identified by
 * node and key, or by name alone when global, and node timers must stop when their node is
 * destroyed. One test calls the scheduler's tick directly to feed it a single long frame.
 */
#include "engine/scheduler/Scheduler.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/nodes/Layer.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

class CountingLayer : public Layer {
 public:
  std::vector<float> dts;
  // Optional hook, called after the frame time has been recorded; it may detach the layer from its
  // parent.
  std::function<void()> onUpdate;
  void update(float dt) override {
    dts.push_back(dt);
    if (onUpdate) onUpdate();
  }
};

struct SchedulerTest : ::testing::Test {
  // Declared first and so destroyed last, after the fixture has released its scene and layer.
  GameHarness h;
  std::shared_ptr<Scene> scene = Scene::create();
  std::shared_ptr<CountingLayer> layer = std::make_shared<CountingLayer>();
  void SetUp() override {
    scene->addChild(layer);
    h.runScene(scene);
  }
};

}  // namespace

TEST_F(SchedulerTest, PerFrameUpdateGetsTheFrameDuration) {
  layer->scheduleUpdate();
  layer->scheduleUpdate();  // twice is once
  h.advanceFrames(3);
  ASSERT_EQ(layer->dts.size(), 3u);
  EXPECT_FLOAT_EQ(layer->dts[0], 1.0f / 60.0f);
  layer->unscheduleUpdate();
  h.advanceFrames(3);
  EXPECT_EQ(layer->dts.size(), 3u);
}

TEST_F(SchedulerTest, OnceAfterADelayFiresOnItsFrameOnly) {
  struct Case {
    float delay;
    int frame;
  };
  // At 60 frames a second 0.1 s is frame 6 and 0.25 s is frame 15. A zero delay still waits for
  // the next frame instead of firing inside the call.
  for (const Case c : {Case{0.1f, 6}, Case{0.25f, 15}, Case{0.0f, 1}, Case{1.0f, 60}}) {
    int firedAt = -1, fires = 0;
    const int start = int(h.framesRun());
    layer->scheduleOnce(
        [&] {
          ++fires;
          // framesRun counts finished frames, so the frame in progress is one more: a timer due on
          // frame 6 sees 5 finished.
          firedAt = int(h.framesRun()) + 1 - start;
        },
        c.delay, "once");
    h.advanceFrames(static_cast<std::uint64_t>(c.frame - 1));
    EXPECT_EQ(fires, 0) << c.delay;
    h.advanceFrames(1);
    EXPECT_EQ(firedAt, c.frame) << c.delay;
    h.advanceFrames(120);
    EXPECT_EQ(fires, 1) << c.delay;
    EXPECT_FALSE(layer->isScheduled("once"));
  }
}

TEST_F(SchedulerTest, RepeatingTimerKeepsItsRhythmAndCanBeUnscheduled) {
  std::vector<int> at;
  const int start = int(h.framesRun());
  layer->schedule([&](float) { at.push_back(int(h.framesRun()) + 1 - start); }, 0.5f, "tick");
  h.advanceFrames(100);
  // Half a second is 30 frames. The fourth call would come on frame 120, beyond the 100 that were
  // run.
  EXPECT_EQ(at, (std::vector<int>{30, 60, 90}));
  layer->unschedule("tick");
  h.advanceFrames(100);
  EXPECT_EQ(at.size(), 3u);
}

TEST_F(SchedulerTest, ALongFrameCatchesUpInOrder) {
  auto& s = h.engine().scheduler();
  int calls = 0;
  // Ten seconds would hold ten intervals of one second, but the repeat limit ends the catch-up
  // after three calls.
  s.schedule(
      *layer, "t", [&](float) { ++calls; }, 1.0f, 2);  // first call and two repeats
  s.tick(10.0);  // one frame of ten seconds, e.g. after the frame loop was held
  EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, RescheduleReplacesAndTimersCanRescheduleThemselves) {
  int a = 0, b = 0;
  layer->scheduleOnce([&] { ++a; }, 0.5f, "k");
  // The same key on the same node replaces the first timer, which would otherwise fire on frame 30
  // of the 60.
  layer->scheduleOnce([&] { ++b; }, 0.1f, "k");
  h.advanceFrames(60);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);

  int chain = 0;
  std::function<void()> again = [&] {
    // Schedules under the key that is firing right now, so finishing the old timer must not remove
    // the new one. Three links of 6 frames end on frame 18.
    if (++chain < 3) layer->scheduleOnce(again, 0.1f, "chain");
  };
  layer->scheduleOnce(again, 0.1f, "chain");
  h.advanceFrames(60);
  EXPECT_EQ(chain, 3);
}

TEST_F(SchedulerTest, CallbacksNeverRunOnADestroyedNode) {
  int calls = 0;
  auto doomed = std::make_shared<CountingLayer>();
  scene->addChild(doomed);
  doomed->scheduleUpdate();
  doomed->schedule([&](float) { ++calls; }, 0, "every");
  h.advanceFrames(1);
  EXPECT_EQ(calls, 1);
  // The scene lets go first and the local pointer next, so the node is gone before the following
  // frame although the test never unschedules anything.
  doomed->removeFromParent(false);
  doomed.reset();
  h.advanceFrames(5);
  EXPECT_EQ(calls, 1);
}

TEST_F(SchedulerTest, ANodeRemovingItselfInItsOwnUpdateIsSafe) {
  auto self = std::make_shared<CountingLayer>();
  std::weak_ptr<Node> weak = self;
  scene->addChild(self);
  self->scheduleUpdate();
  CountingLayer* raw = self.get();
  self->onUpdate = [raw] { raw->removeFromParent(); };
  self.reset();
  h.advanceFrames(2);
  EXPECT_TRUE(weak.expired());
}

TEST_F(SchedulerTest, PauseHoldsTimersAndStoppedLoopRunsNoFrameAtAll) {
  int calls = 0;
  layer->schedule([&](float) { ++calls; }, 0, "every");
  // An interval of 0 means a call on every frame. The ten paused frames are not made up for: one
  // frame after resuming gives one call.
  h.director().pause();
  h.advanceFrames(10);
  EXPECT_EQ(calls, 0);
  h.director().resume();
  h.advanceFrames(1);
  EXPECT_EQ(calls, 1);

  const auto frames = h.director().getTotalFrames();
  // Unlike a pause, a stopped loop does not even raise the frame total.
  h.director().stopAnimation();
  h.advanceFrames(10);
  EXPECT_EQ(h.director().getTotalFrames(), frames);
  EXPECT_EQ(calls, 1);
  h.director().startAnimation();
  h.advanceFrames(1);
  EXPECT_EQ(calls, 2);
}

TEST_F(SchedulerTest, GlobalTimersBelongToNobody) {
  int calls = 0;
  // A delay of 0.01 s is shorter than one frame, so the first frame fires it.
  h.engine().scheduler().scheduleOnceGlobal(
      "release", [&] { ++calls; }, 0.01f);
  h.advanceFrames(1);
  EXPECT_EQ(calls, 1);
  h.engine().scheduler().scheduleOnceGlobal(
      "release", [&] { ++calls; }, 1.0f);
  h.engine().scheduler().unscheduleGlobal("release");
  // Ninety frames pass the one-second mark at frame 60, so the count would reach 2 had the timer
  // survived.
  h.advanceFrames(90);
  EXPECT_EQ(calls, 1);
}
