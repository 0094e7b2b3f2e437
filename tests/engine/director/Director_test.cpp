/*
 * Drives a director through whole frames of a test harness and checks how it maps the window to
 * design units, swaps scenes, runs queued work and draws an overlay. Replace, push and pop are
 * only requested and land at the end of the next frame, so the tests advance a frame before they
 * look at the result. LoggedScene writes its hooks into a vector owned by the test, which puts the
 * order across two scenes into one list. The harness steps a sixtieth of a second, so a one-second
 * move over 60 units goes one unit a frame.
 */
#include "engine/director/Director.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/actions/Actions.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/director/TransitionScene.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

// A scene that writes down its lifecycle into a shared log.
class LoggedScene : public Scene {
 public:
  // The log is borrowed, not owned: several scenes append to one vector, and it has to outlive the
  // last hook call of any of them.
  LoggedScene(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  // The name is written before the call is passed on, so this scene's entry stands ahead of
  // whatever the base hook sets off. The base call has to stay, or the scene would not really be
  // entered; the other three hooks follow the same pattern.
  void onEnter() override {
    log_->push_back(name_ + ".enter");
    Scene::onEnter();
  }
  void onEnterTransitionDidFinish() override {
    log_->push_back(name_ + ".finish");
    Scene::onEnterTransitionDidFinish();
  }
  void onExit() override {
    log_->push_back(name_ + ".exit");
    Scene::onExit();
  }
  void cleanup() override {
    log_->push_back(name_ + ".cleanup");
    Scene::cleanup();
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

}  // namespace

// The scale comes from the height alone: a 1080 x 1920 frame gives 1920 / 1136, about 1.69, and
// 1080 / 1.69 is the 639 wide design. A frame 1136 high has scale 1, so its 1000 pixels stay 1000
// units.
TEST(Director, FixedHeightFillsTheWindowHeightAndTheWidthFollowsTheAspect) {
  GameHarness h;
  struct Case {
    Size frame;
    float winWidth;
  };
  for (const Case c : {Case{{639, 852}, 852}, Case{{1080, 1920}, 639}, Case{{1536, 2048}, 852},
                       Case{{1000, 1136}, 1000}}) {
    h.director().setFrameSize(c.frame);
    EXPECT_FLOAT_EQ(h.director().getWinSize().height, 1136) << c.frame.width;
    EXPECT_NEAR(h.director().getWinSize().width, c.winWidth, 1e-3) << c.frame.width;
  }
  // The loop left a 1000 x 1136 frame behind, so a known one is set again. At scale 0.75 its far
  // corner is 852 units across, and it comes out at y 0 because frame y runs down while design y
  // runs up.
  h.director().setFrameSize({639, 852});
  const Vec2 p = h.director().convertFramePointToDesign({0, 0});
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.y, 1136) << "the window's top-left is the design's top-left";
  const Vec2 q = h.director().convertFramePointToDesign({639, 852});
  EXPECT_NEAR(q.x, 852, 1e-3);
  EXPECT_NEAR(q.y, 0, 1e-3);
}

TEST(Director, AWindowNarrowerThanTheLeastWidthFitsThatWidthCentred) {
  GameHarness h;
  // The last argument is the least design width. 720 x 1280 sits right on the limit, as 1136 * 720
  // / 1280 is 639; 1080 x 2340 would give only about 524 and so switches to fitting the width.
  h.director().setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight, 639);
  struct Case {
    Size frame;
    Size win;
    Rect viewport;
  };
  const Case cases[] = {
      // 3:4 and 9:16 keep the fixed height; the design area is the whole window.
      {{960, 1280}, {852, 1136}, {0, 0, 960, 1280}},
      {{720, 1280}, {639, 1136}, {0, 0, 720, 1280}},
      // 9:19.5 fits the 639 width; 1136 units are 1920 pixels, centred in 2340.
      {{1080, 2340}, {639, 1136}, {0, 210, 1080, 1920}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
    h.director().setFrameSize(c.frame);
    EXPECT_NEAR(h.director().getWinSize().width, c.win.width, 1e-3);
    EXPECT_NEAR(h.director().getWinSize().height, c.win.height, 1e-3);
    const Rect v = h.director().getViewport();
    EXPECT_NEAR(v.minX(), c.viewport.minX(), 1e-3);
    EXPECT_NEAR(v.minY(), c.viewport.minY(), 1e-3);
    EXPECT_NEAR(v.size.width, c.viewport.size.width, 1e-3);
    EXPECT_NEAR(v.size.height, c.viewport.size.height, 1e-3);
  }
  // Touches map through the same transform: the band above the area is above the design.
  const Vec2 top = h.director().convertFramePointToDesign({0, 210});
  EXPECT_NEAR(top.x, 0, 1e-3);
  EXPECT_NEAR(top.y, 1136, 1e-3);
  // The frame's middle, 1170 of 2340 pixels down, has to be the middle of the design too: half of
  // 639 and half of 1136. Leaving out the 210 pixel offset would shift y by about 124 units.
  const Vec2 mid = h.director().convertFramePointToDesign({540, 1170});
  EXPECT_NEAR(mid.x, 319.5, 1e-3);
  EXPECT_NEAR(mid.y, 568, 1e-3);
  // Points outside the viewport are not clamped: 110 pixels above its top edge give about 65 units
  // above 1136.
  EXPECT_GT(h.director().convertFramePointToDesign({540, 100}).y, 1136);
}

TEST(Director, AResizedFrameKeepsTheDesignAreaAndLetterboxesIt) {
  GameHarness h;
  h.director().setFrameSize({639, 852});
  // Unlike setFrameSize, which would widen the design to 1704 units here, fitFrameSize leaves it
  // at 852 x 1136 and takes the smaller scale: 1278 / 852 is 1.5, 852 / 1136 is 0.75. The area is
  // then 639 pixels wide, and half of the remaining 639 is the 319.5 margin.
  h.director().fitFrameSize({1278, 852});
  EXPECT_EQ(h.director().getWinSize(), Size(852, 1136));
  EXPECT_FLOAT_EQ(h.director().getContentScale(), 0.75f);
  EXPECT_EQ(h.director().getViewport(), Rect(319.5f, 0, 639, 852));
  const Vec2 corner = h.director().convertFramePointToDesign({319.5f, 852});
  EXPECT_NEAR(corner.x, 0, 1e-3);
  EXPECT_NEAR(corner.y, 0, 1e-3);
}

TEST(Director, ReplacePushAndPopRunTheHooksAtTheEndOfTheFrame) {
  std::vector<std::string> log;  // outlives the harness, whose teardown still logs
  GameHarness h;
  auto title = std::make_shared<LoggedScene>("title", &log);
  auto main = std::make_shared<LoggedScene>("main", &log);
  auto bonus = std::make_shared<LoggedScene>("bonus", &log);
  h.runScene(title);
  EXPECT_EQ(log, (std::vector<std::string>{"title.enter", "title.finish"}));
  log.clear();

  h.director().replaceScene(main);
  EXPECT_EQ(h.director().getRunningScene(), title.get()) << "deferred to the end of the frame";
  h.advanceFrames(1);
  EXPECT_EQ(log,
            (std::vector<std::string>{"title.exit", "title.cleanup", "main.enter", "main.finish"}));
  log.clear();

  h.director().pushScene(bonus);
  h.advanceFrames(1);
  // No main.cleanup here: a scene that is pushed over is only exited and keeps its place on the
  // stack, which is why the depth is 2.
  EXPECT_EQ(log, (std::vector<std::string>{"main.exit", "bonus.enter", "bonus.finish"}));
  EXPECT_EQ(h.director().getSceneStackDepth(), 2u);
  log.clear();

  h.director().popScene();
  h.advanceFrames(1);
  // The popped scene is exited and cleaned up, while main gets enter and finish a second time, so
  // code in those hooks must bear being run again.
  EXPECT_EQ(log,
            (std::vector<std::string>{"bonus.exit", "bonus.cleanup", "main.enter", "main.finish"}));
  EXPECT_EQ(h.director().getRunningScene(), main.get());
}

TEST(Director, APushedSceneStandsStillUntilPopped) {
  GameHarness h;
  auto main = Scene::create();
  auto mover = Layer::create();
  main->addChild(mover);
  h.runScene(main);
  mover->runAction(moveTo(1.0, {60, 0}));
  h.advanceFrames(30);
  // The push waits for the end of the next frame, so main runs once more and reaches 31. The other
  // 119 frames belong to the pushed scene and must not move it.
  h.director().pushScene(Scene::create());
  h.advanceFrames(120);
  EXPECT_NEAR(mover->getPosition().x, 31, 1e-3) << "30 frames before the push, one during it";
  h.director().popScene();
  h.advanceFrames(1);  // the pop lands at the end of this frame
  // 31 units plus 29 more frames reach 60: the move resumes where it stopped, and the frame in
  // which the pop lands still belongs to the pushed scene.
  h.advanceFrames(29);
  EXPECT_EQ(mover->getPosition(), Vec2(60, 0));
}

TEST(Director, FadeTransitionCoversThenRevealsAndFinishesEnteringAfterItsTime) {
  std::vector<std::string> log;  // outlives the harness, whose teardown still logs
  GameHarness h;
  auto title = std::make_shared<LoggedScene>("title", &log);
  auto main = std::make_shared<LoggedScene>("main", &log);
  h.runScene(title);
  log.clear();
  auto fade = TransitionFade::create(0.5, main, Color3B::black());
  h.director().replaceScene(fade);
  // This frame only puts the transition in place at its end, so the fade's time starts with the
  // next one. The incoming scene is entered at once, the outgoing one is not yet exited, and the
  // finish hook is held back.
  h.advanceFrames(1);
  EXPECT_TRUE(h.director().isInTransition());
  EXPECT_EQ(log, (std::vector<std::string>{"main.enter"}));
  EXPECT_FALSE(fade->showsIncoming());

  h.advanceFrames(15);  // halfway: fully covered, the new scene shows from here on
  EXPECT_TRUE(fade->showsIncoming());
  // The cover is the last command, so it lies over whichever scene is drawn, and at the halfway
  // mark its alpha is the full 255.
  const auto& cmds = h.director().lastFrame().commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back().color, (Color4B{0, 0, 0, 255}));

  // Half a second is 30 frames: 15 + 14 leaves one to go, so the transition must still be on at 29
  // and over at 30.
  h.advanceFrames(14);
  EXPECT_TRUE(h.director().isInTransition());
  h.advanceFrames(1);
  EXPECT_FALSE(h.director().isInTransition());
  EXPECT_EQ(h.director().getRunningScene(), main.get());
  // The old scene is exited and cleaned up before the new one gets its finish hook.
  EXPECT_EQ(log,
            (std::vector<std::string>{"main.enter", "title.exit", "title.cleanup", "main.finish"}));
}

TEST(Director, PushWithAFadeKeepsTheSceneUnderneathForThePop) {
  std::vector<std::string> log;  // outlives the harness, whose teardown still logs
  GameHarness h;
  auto main = std::make_shared<LoggedScene>("main", &log);
  auto bonus = std::make_shared<LoggedScene>("bonus", &log);
  h.runScene(main);
  log.clear();
  h.director().pushScene(TransitionFade::create(2.5, bonus, Color3B::white()));
  // 2.5 seconds are 150 frames; the extra frame after them makes up for the one in which the
  // transition is put in place.
  h.advanceSeconds(2.5);
  h.advanceFrames(1);
  EXPECT_EQ(h.director().getRunningScene(), bonus.get());
  // main is exited without cleanup, since it stays on the stack under bonus; with replaceScene the
  // log would hold main.cleanup as well.
  EXPECT_EQ(log, (std::vector<std::string>{"bonus.enter", "main.exit", "bonus.finish"}));
  log.clear();
  h.director().popScene();
  h.advanceFrames(1);
  EXPECT_EQ(log,
            (std::vector<std::string>{"bonus.exit", "bonus.cleanup", "main.enter", "main.finish"}));
}

TEST(Director, ASceneMayReplaceItselfFromItsOwnCallback) {
  GameHarness h;
  auto first = Scene::create();
  std::weak_ptr<Scene> weak = first;
  h.runScene(first);
  // The callback captures the harness and not the scene, as a shared pointer held there could keep
  // the scene alive past its replacement. The swap waits for the end of the frame, so the scene is
  // not destroyed while its own callback is running.
  first->scheduleOnce([&h] { h.director().replaceScene(Scene::create()); }, 0, "go");
  first.reset();
  h.advanceFrames(2);
  EXPECT_TRUE(weak.expired());
}

TEST(Director, WorkFromOtherThreadsRunsOnTheMainThreadDuringAFrame) {
  GameHarness h;
  h.runScene(Scene::create());
  std::thread::id ranOn;
  std::thread worker(
      [&] { h.engine().mainThreadQueue().post([&] { ranOn = std::this_thread::get_id(); }); });
  // Joining first means the post is complete before ranOn is read below. A default-made thread id
  // stands for no thread, so equality with it shows that the task has not run.
  worker.join();
  EXPECT_EQ(ranOn, std::thread::id()) << "not before a frame";
  h.advanceFrames(1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // Nothing at all runs while the frame loop is stopped.
  bool ran = false;
  // Called on the main thread itself, it still only queues: the flag stays false through five
  // stopped frames and turns true in the first one after the restart.
  performOnMainThread([&] { ran = true; });
  h.director().stopAnimation();
  h.advanceFrames(5);
  EXPECT_FALSE(ran);
  h.director().startAnimation();
  h.advanceFrames(1);
  EXPECT_TRUE(ran);
}

TEST(Director, TheOverlayDrawsAboveTheSceneAndMovesWhileTheGameIsPaused) {
  GameHarness h;
  auto scene = Scene::create();
  auto mover = Layer::create();
  scene->addChild(mover);
  // This layer draws, unlike the plain ones, so the frame must hold exactly two commands: the blue
  // of the scene, then the red of the dialog.
  scene->addChild(LayerColor::create({0, 0, 255, 255}));
  h.runScene(scene);
  auto overlay = Layer::create();
  auto dialog = LayerColor::create({255, 0, 0, 255}, 100, 100);
  overlay->addChild(dialog);
  h.director().setOverlay(overlay);

  mover->runAction(moveTo(1.0, {60, 0}));
  dialog->runAction(moveTo(1.0, {60, 0}));
  // Both moves start alike; the pause holds the scene's at 0, while the overlay's is at 30 of 60
  // units after 30 frames.
  h.director().pause();
  h.advanceFrames(30);
  EXPECT_EQ(mover->getPosition(), Vec2(0, 0));
  EXPECT_NEAR(dialog->getPosition().x, 30, 1e-3);
  const auto& cmds = h.director().lastFrame().commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds.back().color, (Color4B{255, 0, 0, 255}));
  // Removal takes effect at once, with no frame in between.
  h.director().setOverlay(nullptr);
  EXPECT_FALSE(overlay->isRunning());
}
