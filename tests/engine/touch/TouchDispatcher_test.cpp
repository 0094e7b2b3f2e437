/*
 * Sends touches and back-key presses through a running scene and compares the log that recording
 * layers write. The handlers share one event list, so the log shows the order between handlers as
 * well as the calls each one got. The fixture points that list at its own vector before it runs
 * the scene and resets the pointer in TearDown, so handlers can be called only in between.
 */
#include "engine/touch/TouchDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nodes/Layer.h"
#include "engine/touch/Touch.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

std::vector<std::string>* g_events = nullptr;

class Handler : public Layer {
 public:
  explicit Handler(std::string name, bool claims = true)
      : name_(std::move(name)), claims_(claims) {}
  // Runs after the event is logged and before the claim is returned, which lets a test change the
  // set of handlers in the middle of a dispatch.
  std::function<void()> onBegan;
  bool onTouchBegan(const Touch& t) override {
    g_events->push_back(name_ + ".began@" + std::to_string(int(t.location.x)));
    if (onBegan) onBegan();
    return claims_;
  }
  void onTouchMoved(const Touch& t) override {
    g_events->push_back(name_ + ".moved@" + std::to_string(int(t.location.x)));
  }
  void onTouchEnded(const Touch&) override { g_events->push_back(name_ + ".ended"); }
  void onTouchCancelled(const Touch&) override { g_events->push_back(name_ + ".cancelled"); }
  void onBackKey() override { g_events->push_back(name_ + ".back"); }

 private:
  std::string name_;
  bool claims_;
};

struct TouchTest : ::testing::Test {
  GameHarness h;
  std::vector<std::string> events;
  std::shared_ptr<Scene> scene = Scene::create();
  void SetUp() override {
    g_events = &events;
    h.runScene(scene);
  }
  void TearDown() override { g_events = nullptr; }
  // Handlers of equal priority are registered in the order of the add calls. The scene also holds
  // the new handler, so it lives on when a test drops the returned pointer.
  std::shared_ptr<Handler> add(const std::string& name, int priority, bool swallows,
                               bool claims = true) {
    auto handler = std::make_shared<Handler>(name, claims);
    scene->addChild(handler);
    handler->registerTouchHandler(priority, swallows);
    return handler;
  }
};

}  // namespace

TEST_F(TouchTest, PriorityThenRegistrationOrderAndSwallowing) {
  auto late = add("late", -1, false);
  auto first = add("first", -10, false);
  auto swallower = add("swallower", -1, true);
  auto never = add("never", 5, false);
  // Lower numbers go first: -10 comes before the two at -1, which keep their registration order.
  // The swallower claims the touch, so the handler at 5 is not asked.
  h.touchDown({1, 0});
  EXPECT_EQ(events,
            (std::vector<std::string>{"first.began@1", "late.began@1", "swallower.began@1"}));
}

TEST_F(TouchTest, MovesAndEndsGoOnlyToHandlersThatClaimedTheTouch) {
  auto taker = add("taker", -1, false);
  auto passer = add("passer", -1, false, /*claims=*/false);
  h.touchDown({1, 0});
  h.touchMove({2, 0});
  h.touchUp({3, 0});
  EXPECT_EQ(events, (std::vector<std::string>{"taker.began@1", "passer.began@1", "taker.moved@2",
                                              "taker.ended"}));
  events.clear();
  h.touchMove({4, 0});  // a touch that is over
  h.touchUp({4, 0});
  EXPECT_TRUE(events.empty());
}

TEST_F(TouchTest, HiddenOrOffStageHandlersGetNoTouch) {
  auto parent = Layer::create();
  scene->addChild(parent);
  auto child = std::make_shared<Handler>("child");
  parent->addChild(child);
  child->registerTouchHandler(-1, true);
  // Only the parent is hidden, so the child must be passed over because of its ancestor.
  parent->setVisible(false);
  h.tap({1, 0});
  EXPECT_TRUE(events.empty());
  parent->setVisible(true);
  parent->removeChild(child.get(), false);
  h.tap({1, 0});
  EXPECT_TRUE(events.empty()) << "not running";
}

TEST_F(TouchTest, HandlersAddedOrRemovedDuringDispatchTakeEffectSafely) {
  auto a = add("a", -2, false);
  std::shared_ptr<Handler> added;
  auto b = add("b", -1, false);
  // The callback removes a handler whose turn is still to come and adds one that sorts ahead of a.
  // b must drop out of this same dispatch, while the new one waits for the next touch, where -3
  // puts it first.
  a->onBegan = [&] {
    b->unregisterTouchHandler();
    added = add("added", -3, false);
  };
  h.touchDown({1, 0});
  EXPECT_EQ(events, (std::vector<std::string>{"a.began@1"}));
  // Without this the second touch would add yet another handler.
  a->onBegan = nullptr;
  events.clear();
  h.touchUp({1, 0});
  h.touchDown({2, 0});
  EXPECT_EQ(events, (std::vector<std::string>{"a.ended", "added.began@2", "a.began@2"}));
}

TEST_F(TouchTest, AHandlerRemovingItsNodeWhileTouchedIsSafe) {
  auto doomed = add("doomed", -1, true);
  std::weak_ptr<Node> weak = doomed;
  Handler* raw = doomed.get();
  // The capture is a raw pointer because a shared one would make the handler own itself, and weak
  // would not expire.
  doomed->onBegan = [raw] { raw->removeFromParent(); };
  // With the test's own reference gone, leaving the scene can destroy the node, and that removal
  // happens while its onTouchBegan is still running.
  doomed.reset();
  h.touchDown({1, 0});
  EXPECT_TRUE(weak.expired());
  h.touchUp({1, 0});
  EXPECT_EQ(h.engine().touchDispatcher().handlerCount(), 0u);
}

TEST_F(TouchTest, BackKeyReachesRunningNodesThatAskedForIt) {
  auto listener = add("scene", -1, false);
  listener->setBackKeyEnabled(true);
  h.pressBack();
  EXPECT_EQ(events, std::vector<std::string>{"scene.back"});
  // The touch registration stays as it was; this switch alone stops the back key.
  listener->setBackKeyEnabled(false);
  h.pressBack();
  EXPECT_EQ(events.size(), 1u);
}
