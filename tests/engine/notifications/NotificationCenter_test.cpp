/*
 * Pins down how notifications are delivered: by name, in registration order, with the posted
 * object handed through unchanged. Local centers are posted to directly and the callbacks record
 * what reached them. The node test instead goes through the engine's own center in a GameHarness,
 * where an observer must end together with its Layer. The list of observers may change while a
 * post is running, so several handlers reset or create subscriptions from inside a delivery.
 */
#include "engine/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nodes/Layer.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

TEST(NotificationCenter, EveryObserverInRegistrationOrderWithTheObject) {
  NotificationCenter center;
  std::vector<std::string> got;
  auto a = center.subscribe("OPENNARRATION", [&](const NotificationObject& o) {
    got.push_back("a:" + std::get<std::string>(o));
  });
  auto other =
      center.subscribe("CLOSESTORY", [&](const NotificationObject&) { got.push_back("x"); });
  auto b = center.subscribe("OPENNARRATION", [&](const NotificationObject& o) {
    got.push_back("b:" + std::get<std::string>(o));
  });
  center.post("OPENNARRATION", std::string("Opening"));
  EXPECT_EQ(got, (std::vector<std::string>{"a:Opening", "b:Opening"}));

  // The three kinds of object arrive as posted.
  NotificationObject seen;
  auto any = center.subscribe("N", [&](const NotificationObject& o) { seen = o; });
  for (const NotificationObject& o : {NotificationObject{}, NotificationObject{std::string("1")},
                                      NotificationObject{42}, NotificationObject{true}}) {
    center.post("N", o);
    EXPECT_EQ(seen, o);
  }
}

TEST(NotificationCenter, ObserversChangingTheListDuringDelivery) {
  NotificationCenter center;
  std::vector<std::string> got;
  // Declared ahead of the first handler, which captures both by reference and changes them while a
  // post is running.
  NotificationCenter::Subscription second, added;
  auto first = center.subscribe("E", [&](const NotificationObject&) {
    got.push_back("first");
    second.reset();  // an observer removed during the delivery is not called any more
    // Registers once only. On the second post `added` is already active, so the list stays as it
    // is and the new observer receives that post.
    if (!added.active()) {
      added = center.subscribe("E", [&](const NotificationObject&) { got.push_back("added"); });
    }
  });
  second = center.subscribe("E", [&](const NotificationObject&) { got.push_back("second"); });
  center.post("E");
  EXPECT_EQ(got, std::vector<std::string>{"first"}) << "the new one waits for the next post";
  got.clear();
  center.post("E");
  EXPECT_EQ(got, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, AnObserverMayDropItselfInsideItsHandler) {
  NotificationCenter center;
  int calls = 0;
  NotificationCenter::Subscription self;
  // The handler resets the handle of its own registration, so the running callable has to stay
  // usable until it returns.
  self = center.subscribe("E", [&](const NotificationObject&) {
    ++calls;
    self.reset();
  });
  center.post("E");
  center.post("E");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.observerCount("E"), 0u);
}

TEST(NotificationCenter, SubscriptionsOutlivingTheCentreAreHarmless) {
  // Declared outside the inner block so that the handle is destroyed after the center it came
  // from.
  NotificationCenter::Subscription sub;
  {
    NotificationCenter center;
    sub = center.subscribe("E", [](const NotificationObject&) {});
  }
  EXPECT_FALSE(sub.active());
  sub.reset();
}

TEST(NotificationCenter, NodeObserversGoWithTheirNode) {
  GameHarness h;
  int calls = 0;
  auto popup = Layer::create();
  popup->observe("OPENHELP", [&](const NotificationObject&) { ++calls; });
  h.engine().notificationCenter().post("OPENHELP");
  EXPECT_EQ(calls, 1);
  popup.reset();
  h.engine().notificationCenter().post("OPENHELP");
  EXPECT_EQ(calls, 1);

  // A popup that removes itself from the scene in its own handler.
  auto scene = Scene::create();
  auto closing = Layer::create();
  scene->addChild(closing);
  h.runScene(scene);
  // The handler captures a raw pointer. A shared_ptr held by the node's own observer would keep
  // the node alive, and `weak` could not expire.
  Layer* raw = closing.get();
  std::weak_ptr<Node> weak = closing;
  closing->observe("CLOSEREVIEW", [raw](const NotificationObject&) { raw->removeFromParent(); });
  closing.reset();
  h.engine().notificationCenter().post("CLOSEREVIEW");
  EXPECT_TRUE(weak.expired());

  // The harness logs the posts themselves, so the second OPENHELP is listed although its observer
  // was already gone.
  EXPECT_EQ(h.posted().names(), (std::vector<std::string>{"OPENHELP", "OPENHELP", "CLOSEREVIEW"}));
}
