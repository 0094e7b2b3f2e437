/*
 * Follows placements through the Tapjoy controller, from loading and ageing to showing, reward and
 * dismissal, with a scripted SDK, host and coin server. A load may keep a placement by name; a
 * show takes it, pauses the game and later gives one answer to its completion. That answer comes
 * from the dismissal or, when a reward arrived, from the closing of the reward alert. The tests
 * collect the answers in a list rather than in one flag, so a missing or a second answer shows up.
 */
#include "tapjoy/TapjoyPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "engine/nodes/Layer.h"
#include "engine/notifications/NotificationCenter.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tests/game/support/ScriptedTapjoy.h"
#include "tests/support/GameHarness.h"

using testing_support::ScriptedTapjoy;
using Content = ScriptedTapjoy::Content;
using When = ScriptedTapjoy::When;
using AppBase::ScriptedHost;

namespace {

constexpr const char* kWall = "NEWSボタン";
constexpr const char* kLaunch = "AppLaunch2";

struct TapjoyPlacementTest : ::testing::Test {
  testing_support::GameHarness h;
  testing_support::ScriptedTapjoyFixture tapjoy;
  std::shared_ptr<engine::Scene> scene = engine::Scene::create();
  std::shared_ptr<engine::Layer> layer = engine::Layer::create();
  std::vector<bool> answers;

  void SetUp() override {
    scene->addChild(layer);
    h.runScene(scene);
  }
  ScriptedTapjoy& sdk() { return tapjoy.sdk(); }
  TapjoyCtrl& ctrl() { return *TapjoyCtrl::sharedInstance(); }
  // The completion writes into the fixture's `answers`; a test that shows more than once clears
  // the list in between where it checks the whole of it.
  TapjoyCtrl::Completion record() {
    return [this](bool value) { answers.push_back(value); };
  }
  // Works only while the placement is answered from inside the call, as it is by default: `ready`
  // is a local that the callback holds by reference. A test with a later answer calls
  // `LoadPlacement` itself.
  bool load(const char* name) {
    std::optional<bool> ready;
    ctrl().LoadPlacement(name, [&](bool r) { ready = r; });
    EXPECT_TRUE(ready.has_value());
    return ready.value_or(false);
  }
  // Loads first, because showing a wall that was not loaded answers false. The count is compared
  // with the one before, so the helper can be used repeatedly in one test.
  void showWall() {
    ASSERT_TRUE(load(kWall));
    const std::size_t before = sdk().shown().size();
    ctrl().ShowLoadedPlacement(kWall, layer.get(), record());
    ASSERT_EQ(sdk().shown().size(), before + 1);
  }
  // Either sign counts as paused, so a false result means that the director is both unpaused and
  // animating again.
  bool gamePaused() { return h.director().isPaused() || !h.director().isAnimating(); }
};

TEST_F(TapjoyPlacementTest, ALoadedPlacementIsValidAt599SecondsAndMustBeReloadedAt600) {
  EXPECT_TRUE(ctrl().CheckPlacementInvalidity(kWall)) << "never loaded";
  ASSERT_TRUE(load(kWall));
  EXPECT_FALSE(ctrl().CheckPlacementInvalidity(kWall));
  // The two advances add up: the age is 599 seconds here and exactly 600 after the next step, so
  // the limit itself already asks for a reload.
  h.advanceWallClock(599);
  EXPECT_FALSE(ctrl().CheckPlacementInvalidity(kWall));
  h.advanceWallClock(1);
  EXPECT_TRUE(ctrl().CheckPlacementInvalidity(kWall));
}

TEST_F(TapjoyPlacementTest, AClockPutBackBeforeTheReadyTimeAsksForAReload) {
  ASSERT_TRUE(load(kWall));
  // The age becomes -5 seconds, which is below 600 and would pass as fresh if only the upper limit
  // were checked.
  h.advanceWallClock(-5);
  EXPECT_TRUE(ctrl().CheckPlacementInvalidity(kWall));
}

TEST_F(TapjoyPlacementTest, ASecondLoadOfTheSameNameReplacesTheKeptPlacement) {
  ASSERT_TRUE(load(kWall));
  ASSERT_TRUE(load(kLaunch));
  auto* first = ctrl().loadedPlacements().front().get();
  ASSERT_TRUE(load(kWall));
  ASSERT_EQ(ctrl().loadedPlacements().size(), 2u);
  // The list was wall, launch. The second wall load takes the old entry out and adds the new one
  // at the end, so the order is now launch, wall.
  EXPECT_EQ(ctrl().loadedPlacements()[0]->getName(), kLaunch);
  EXPECT_EQ(ctrl().loadedPlacements()[1]->getName(), kWall);
  EXPECT_NE(ctrl().loadedPlacements()[1].get(), first);
  EXPECT_EQ(sdk().requestCount(kWall), 2);
  // One id comes from the connection and one from each of the three loads, which makes four.
  EXPECT_EQ(sdk().userIds().size(), 4u) << "the user id is set again before each load";
}

TEST_F(TapjoyPlacementTest, ALoadWithoutContentOrWithAFailedRequestKeepsNothing) {
  struct Case {
    const char* what;
    Content content;
    When when;
  };
  for (const Case& c :
       {Case{"no content", Content::None, When::Now}, Case{"failure", Content::Failure, When::Now},
        Case{"no content later", Content::None, When::Later},
        Case{"failure later", Content::Failure, When::Later}}) {
    SCOPED_TRACE(c.what);
    sdk().setContent(kWall, c.when, c.content);
    // A list catches a callback that runs twice. In the "now" cases it is filled inside
    // `LoadPlacement` and `pump` has nothing to add; in the "later" cases it is filled by `pump`.
    std::vector<bool> ready;
    ctrl().LoadPlacement(kWall, [&](bool r) { ready.push_back(r); });
    sdk().pump();
    EXPECT_EQ(ready, std::vector<bool>{false});
    EXPECT_TRUE(ctrl().loadedPlacements().empty());
    EXPECT_TRUE(ctrl().CheckPlacementInvalidity(kWall));
  }
}

TEST_F(TapjoyPlacementTest, WithoutAConnectionLoadsAndShowsAnswerFalseAndShowNothing) {
  // The attempt stays open, so both the load and the show wait for it, and its failure has to
  // answer the two of them.
  sdk().setConnectAnswer(When::Never, true);
  std::vector<bool> loaded;
  ctrl().LoadPlacement(kWall, [&](bool r) { loaded.push_back(r); });
  ctrl().ShowPlacement(kLaunch, layer.get(), record());
  sdk().finishConnect(false);
  EXPECT_EQ(loaded, std::vector<bool>{false});
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(sdk().shown().empty());
  EXPECT_FALSE(gamePaused());
}

TEST_F(TapjoyPlacementTest, ShowingAWallThatWasNeverLoadedAnswersFalseAtOnceAndTheGameRuns) {
  ctrl().ShowLoadedPlacement(kWall, layer.get(), record());
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(sdk().shown().empty());
  EXPECT_FALSE(gamePaused());
  // No wall was opened, so no closing may be announced either.
  EXPECT_EQ(h.posted().count(Notifications::kRewordWallClosed), 0u);
}

TEST_F(TapjoyPlacementTest, TheLaunchPlacementLoadsUnderTheBusyIndicatorAndShowsOverADimLayer) {
  // Holding the request open gives a moment between load and show, in which the indicator must be
  // up and not yet hidden.
  sdk().setContent(kLaunch, When::Never, Content::Ready);
  ctrl().ShowPlacement(kLaunch, layer.get(), record());
  ASSERT_NE(h.host().lastCall("showBusyIndicator"), nullptr);
  EXPECT_EQ(h.host().lastCall("showBusyIndicator")->text(0), "");
  EXPECT_EQ(h.host().lastCall("showBusyIndicator")->text(1), "Loading...");
  EXPECT_EQ(h.host().count("hideBusyIndicator"), 0u);

  sdk().finishRequest(kLaunch);
  EXPECT_EQ(h.host().count("hideBusyIndicator"), 1u);
  EXPECT_EQ(sdk().shown(), std::vector<std::string>{kLaunch});
  EXPECT_TRUE(h.director().isPaused());
  EXPECT_FALSE(h.director().isAnimating());
  auto* placement = ctrl().getCurrentPlacement();
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(placement->getStatus(), TapjoyPlacement::kShowing);
  EXPECT_TRUE(ctrl().loadedPlacements().empty()) << "a shown placement is not kept";
  auto* dim = placement->getDimLayer();
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->getParent(), layer.get());
  EXPECT_EQ(dim->getLocalZOrder(), 100);
  EXPECT_EQ(dim->getOpacity(), 160);

  sdk().dismiss();
  EXPECT_EQ(placement->getStatus(), TapjoyPlacement::kDismissed);
  EXPECT_EQ(placement->getDimLayer(), nullptr);
  EXPECT_EQ(layer->getChildren().size(), 0u);
  EXPECT_EQ(answers, std::vector<bool>{false}) << "no video watched";
}

TEST_F(TapjoyPlacementTest, TheLaunchPlacementWithoutContentAnswersFalseAndHidesTheIndicator) {
  sdk().setContent(kLaunch, When::Later, Content::None);
  ctrl().ShowPlacement(kLaunch, layer.get(), record());
  sdk().pump();
  EXPECT_EQ(h.host().count("hideBusyIndicator"), 1u);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_FALSE(gamePaused());
}

TEST_F(TapjoyPlacementTest, ContentWithoutARewardAnswersOnDismissalWhetherAVideoWasWatched) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    // Each round starts with an empty list, so the answer of the round before cannot stand in for
    // a missing one.
    answers.clear();
    sdk().setContent(kLaunch, When::Now, Content::Ready);
    ctrl().ShowPlacement(kLaunch, layer.get(), record());
    if (watched) sdk().videoWatched();
    EXPECT_TRUE(answers.empty());
    sdk().dismiss();
    EXPECT_EQ(answers, std::vector<bool>{watched});
  }
}

TEST_F(TapjoyPlacementTest, ARewardedShowAnswersOnceAfterTheRewardAlertWithWhetherCoinsCame) {
  struct Case {
    int change;
    const char* message;
    bool credited;
  };
  // The asked amount is 50 in all three cases; the server's change decides the message and the
  // answer. A change of 50 gives true, while 0 and -3 both give false, and the alert names the
  // change, not the amount asked.
  for (const Case& c :
       {Case{50, "50coin 獲得しました。", true}, Case{0, "0coin 獲得できませんでした。", false},
        Case{-3, "-3coin 獲得できませんでした。", false}}) {
    SCOPED_TRACE(c.message);
    answers.clear();
    // Forgets the alerts of earlier rounds, so `lastCall` below can only find one from this round.
    h.host().clearCalls();
    tapjoy.installCoinServer([&](int) { return c.change; });
    showWall();
    sdk().reward("OfferCoins", 50);
    ASSERT_FALSE(tapjoy.queries().empty());
    EXPECT_EQ(tapjoy.queries().back().amount, 50);
    EXPECT_EQ(tapjoy.queries().back().event, "OfferCoins");
    const auto* alert = h.host().lastCall("showNotifyAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(0), "OfferCoins");
    EXPECT_EQ(alert->text(1), c.message);
    EXPECT_TRUE(answers.empty()) << "not before the player closes the alert";

    // Closing the alert is what releases the answer; the wall itself is still up at this point.
    h.host().answer("showNotifyAlert", 1);
    EXPECT_EQ(answers, std::vector<bool>{c.credited});
    sdk().dismiss();
    EXPECT_EQ(answers, std::vector<bool>{c.credited}) << "the dismissal adds no second answer";
  }
}

TEST_F(TapjoyPlacementTest, AWallDismissedBeforeTheRewardAlertClosesAnswersFromTheAlert) {
  tapjoy.installCoinServer();
  showWall();
  sdk().reward("OfferCoins", 20);
  // Two rewards and the dismissal all come before the alert is closed. The completion must stay
  // silent until then and run once, not once for each reward.
  sdk().reward("OfferCoins", 30);
  sdk().dismiss();
  EXPECT_TRUE(answers.empty());
  h.host().answer("showNotifyAlert", 1);
  EXPECT_EQ(answers, std::vector<bool>{true}) << "one show, one answer";
}

TEST_F(TapjoyPlacementTest, WithoutACoinServerARewardIsNotCredited) {
  showWall();
  sdk().reward("OfferCoins", 50);
  const auto* alert = h.host().lastCall("showNotifyAlert");
  ASSERT_NE(alert, nullptr);
  // With no server to report a change the reward counts as 0 coins, although 50 were offered.
  EXPECT_EQ(alert->text(1), "0coin 獲得できませんでした。");
  h.host().answer("showNotifyAlert", 1);
  EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(TapjoyPlacementTest, EveryDismissalPostsTheCloseAfterTheGameHasResumed) {
  // The state is noted inside the subscriber, at the moment of the post. Looking only after
  // `dismiss` would not tell whether the game resumed before or after it.
  std::vector<bool> runningWhenPosted;
  auto watch = h.engine().notificationCenter().subscribe(
      Notifications::kRewordWallClosed,
      [&](const engine::NotificationObject&) { runningWhenPosted.push_back(!gamePaused()); });
  tapjoy.installCoinServer();
  showWall();
  sdk().purchase("com.example.item");  // no effect
  EXPECT_TRUE(gamePaused());
  sdk().dismiss();

  // The second round has a reward whose alert closes first; the answer is given then, but the game
  // must stay paused until the dismissal.
  showWall();
  sdk().reward("OfferCoins", 10);
  h.host().answer("showNotifyAlert", 1);
  EXPECT_TRUE(gamePaused()) << "the wall is still up";
  sdk().dismiss();
  EXPECT_EQ(runningWhenPosted, (std::vector<bool>{true, true}));
}

}  // namespace
