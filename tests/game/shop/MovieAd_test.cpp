// The main screen's video button, its cool-down, the video popups and the reward, against the
// real coin server.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>

#include <string>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/base/MessageBox.h"
#include "scene/BonusScene.h"
#include "shop/EndMovieAdPop.h"
#include "shop/MovieAdPop.h"
#include "tests/game/shop/CoinGame.h"

using shop_test::CoinGame;

namespace {

// Keeps the text of each message in the order shown and drops the second argument, so a test can
// compare the whole list at once.
struct BoxRecorder : engine::MessageBox {
  std::vector<std::string> messages;
  void showMessageBox(std::string_view m, std::string_view) override { messages.emplace_back(m); }
};

// The fixture owns the recorder and lends its address to the engine: SetUp saves the box that was
// installed before, and TearDown puts it back while the recorder is still alive.
struct MovieAdTest : ::testing::Test {
  CoinGame g;
  BoxRecorder boxes;
  engine::MessageBox* previousBox = nullptr;

  // The recorder goes in before the launch, so a box raised while launching is caught too. The
  // host is scripted to say a video is ready; a test that wants none must replace that answer
  // before it taps.
  void SetUp() override {
    previousBox = engine::installMessageBox(&boxes);
    g.launch();
    g.host().setAnswer("checkMovieReady", AppBase::ScriptedHost::Answer::later(1));
  }
  void TearDown() override { engine::installMessageBox(previousBox); }

  MovieAdButton& button() { return *g.scene().movieAdButton(); }
  std::string caption() { return button().caption()->getString(); }
  // Looks only at the main scene's direct children and returns the first of type T, or null. A
  // popup opened over the bonus scene is not found here, so those tests search that scene's
  // children themselves.
  template <class T>
  T* popup() {
    for (const auto& child : g.scene().getChildren()) {
      if (auto* pop = dynamic_cast<T*>(child.get())) return pop;
    }
    return nullptr;
  }
  void openOffer() {
    g.tap(g.scene().buttonPosition(GameScene::kMovieButtonTag));
    g.game.h().advanceSeconds(0.2);  // the frame has popped in
  }
  // The offer must already be open, because the popup is used without a null check. The two frames
  // let the ready answer come back and the video start.
  void tapWatch() {
    g.tap(popup<MovieAdPop>()->buttonPosition(MovieAdPop::kWatchTag));
    g.frames(2);
  }
  // Wall-clock seconds with a second of frames each: the timer checks once a second of play.
  void clock(int n) {
    for (int i = 0; i < n; ++i) {
      // The wall clock moves first, so the timer check within the following second of frames sees
      // the new time.
      g.game.h().advanceWallClock(1);
      g.game.h().advanceSeconds(1);
    }
  }
};

TEST_F(MovieAdTest, ReadyOnTheFirstRunWithTheRewardInItsCaption) {
  EXPECT_TRUE(button().isMovieButtonEnabled());
  EXPECT_EQ(caption(), "動画視聴で\n10coin GET");
  EXPECT_TRUE(button().item()->isEnabled());
}

TEST_F(MovieAdTest, AChangedRewardShowsInTheCaptionOnceTheParametersAreReadAgain) {
  // The old value has to match the configuration text exactly, or the helper finds nothing to
  // replace and fails the test.
  g.changeServerParameter("MovieIncentive", 10, 15);
  EXPECT_EQ(caption(), "動画視聴で\n10coin GET") << "what the game read at launch";
  bool read = false;
  g.vc().QueryServerParam([&](bool) { read = true; });
  ASSERT_TRUE(g.runUntil([&] { return read; }));
  EXPECT_EQ(caption(), "動画視聴で\n15coin GET");
}

TEST_F(MovieAdTest, TheOfferHoldsTheSceneAndClosingItLeavesTheButtonReady) {
  openOffer();
  MovieAdPop* pop = popup<MovieAdPop>();
  ASSERT_NE(pop, nullptr);
  EXPECT_TRUE(g.scene().popupOpen());
  EXPECT_FALSE(g.scene().isMenuEnabled());
  // The video button has a menu of its own, so it is checked apart from the scene's.
  EXPECT_FALSE(button().menu()->isEnabled());
  g.tap(pop->buttonPosition(MovieAdPop::kCloseTag));
  g.frames(1);
  EXPECT_EQ(popup<MovieAdPop>(), nullptr);
  EXPECT_FALSE(g.scene().popupOpen());
  EXPECT_TRUE(g.scene().isMenuEnabled());
  EXPECT_TRUE(button().isMovieButtonEnabled());
  EXPECT_TRUE(g.store().getBool(SaveKeys::kMovieAdEnabled01));
  EXPECT_EQ(g.host().count("checkMovieReady"), 0u);
}

TEST_F(MovieAdTest, NoVideoAvailableSaysSoAndTheOfferStaysForAnotherTry) {
  // Replaces the scripted answer from SetUp: the question stays open until the test answers it,
  // which leaves room for the second tap.
  g.host().setAnswer("checkMovieReady", AppBase::ScriptedHost::Answer::never());
  openOffer();
  g.tap(popup<MovieAdPop>()->buttonPosition(MovieAdPop::kWatchTag));
  g.tap(popup<MovieAdPop>()->buttonPosition(MovieAdPop::kWatchTag));
  EXPECT_EQ(g.host().count("checkMovieReady"), 1u) << "asked once while the answer is awaited";
  g.host().answer("checkMovieReady", 0);
  g.frames(1);
  ASSERT_NE(popup<MovieAdPop>(), nullptr);
  // Comparing the whole list also shows that the message came up only once.
  EXPECT_EQ(boxes.messages, std::vector<std::string>{MovieAdPop::kNoVideo});
  EXPECT_TRUE(popup<MovieAdPop>()->watchArmed());
  EXPECT_EQ(g.host().count("showMovie"), 0u);
  EXPECT_TRUE(button().isMovieButtonEnabled());
}

TEST_F(MovieAdTest, AWatchedVideoIsCreditedOnceByTheServerAndConfirmed) {
  openOffer();
  tapWatch();
  ASSERT_EQ(g.host().count("showMovie"), 1u);
  EXPECT_EQ(popup<MovieAdPop>(), nullptr);
  EXPECT_FALSE(button().isMovieButtonEnabled()) << "locked as the video starts";

  // The reward request goes out once the video is answered, so it needs time texts that differ
  // from those of the launch requests.
  g.nextTimeTexts();
  g.host().answer("showMovie", 1);
  ASSERT_TRUE(g.runUntil([&] { return popup<EndMovieAdPop>() != nullptr; })) << g.server.log();
  // The server's balance and the game's own copy are read separately: coins added only in the game
  // would pass the second check and fail the first.
  EXPECT_EQ(g.serverBalance(), 10);
  EXPECT_EQ(g.vc().getCurrency(), 10);
  auto* message =
      popup<EndMovieAdPop>()->frame()->getChildByTag<engine::Label>(EndMovieAdPop::kMessageTag);
  EXPECT_EQ(message->getString(), "10 coin ゲット！\nSHOPから確認してね");
  EXPECT_FALSE(g.scene().isMenuEnabled());

  g.game.h().advanceSeconds(0.2);  // popped in
  g.tap(popup<EndMovieAdPop>()->closeButtonPosition());
  g.frames(1);
  EXPECT_EQ(popup<EndMovieAdPop>(), nullptr);
  EXPECT_TRUE(g.scene().isMenuEnabled());
  EXPECT_FALSE(g.scene().popupOpen());
  // Thirty more frames give a repeated report the chance to go out before the balance is read
  // again.
  g.frames(30);
  EXPECT_EQ(g.serverBalance(), 10) << "credited once";
}

TEST_F(MovieAdTest, ASkippedVideoEarnsNothingAndKeepsTheCoolDown) {
  openOffer();
  tapWatch();
  g.host().answer("showMovie", 0);
  g.frames(30);
  EXPECT_EQ(popup<EndMovieAdPop>(), nullptr);
  EXPECT_EQ(g.serverBalance(), 0);
  // The lock was set when the video started, not when it was rewarded, so skipping does not lift
  // it.
  EXPECT_FALSE(button().isMovieButtonEnabled());
}

TEST_F(MovieAdTest, TheCoolDownCountsDownAcrossARestartAndTheBackground) {
  openOffer();
  tapWatch();
  g.host().answer("showMovie", 0);
  g.frames(1);
  EXPECT_EQ(caption(), "次回 視聴まで\n10:00");
  EXPECT_FALSE(g.store().getBool(SaveKeys::kMovieAdEnabled01));
  // The saved start is a wall-clock second, so the time left can be worked out after a restart: 1
  // s and then 100 s have passed, and 600 - 101 = 499 s shows as 08:19.
  EXPECT_EQ(g.store().getInt(SaveKeys::numbered(SaveKeys::kTimerStartPrefix, 10)),
            static_cast<int>(g.game.h().wallClock()));
  clock(1);
  EXPECT_EQ(caption(), "次回 視聴まで\n09:59");

  g.game.h().advanceWallClock(100);
  g.game.restart();
  g.frames(1);
  EXPECT_FALSE(button().isMovieButtonEnabled());
  EXPECT_EQ(caption(), "次回 視聴まで\n08:19");
  EXPECT_FALSE(button().item()->isEnabled());

  g.game.app().applicationDidEnterBackground();
  // These 499 s bring the total to 600 with no frames played in between; the clock step after the
  // return gives the timer its check.
  g.game.h().advanceWallClock(499);
  g.game.app().applicationWillEnterForeground();
  clock(1);
  EXPECT_TRUE(button().isMovieButtonEnabled());
  EXPECT_EQ(caption(), "動画視聴で\n10coin GET");
  EXPECT_TRUE(g.store().getBool(SaveKeys::kMovieAdEnabled01));
}

TEST_F(MovieAdTest, ARestartAfterTheCoolDownLeavesTheButtonReadyAtOnce) {
  openOffer();
  tapWatch();
  g.host().answer("showMovie", 0);
  g.frames(1);
  // Exactly 600 s, the edge of the cool-down, already counts as over, and no further clock step is
  // needed after the restart.
  g.game.h().advanceWallClock(600);
  g.game.restart();
  EXPECT_TRUE(button().isMovieButtonEnabled());
  EXPECT_TRUE(g.store().getBool(SaveKeys::kMovieAdEnabled01));
}

TEST_F(MovieAdTest, AVideoFromTheBonusEndIsConfirmedOnTheMainScreenOnceItIsBack) {
  // The main scene picks this flag up on its next frame and goes over to the bonus.
  g.store().setBool(SaveKeys::kBonusPending, true);
  g.frames(1);
  g.game.h().advanceSeconds(2.6 + 4.6);  // the fade, the opening banner
  clock(20);
  g.game.h().advanceSeconds(4.6);  // the closing banner
  BonusScene* bonus = nullptr;
  // The running scene holds its layer as first child; if that is not the bonus, the pointer stays
  // null and the assertion below stops the test.
  if (auto* scene = g.game.h().scene(); scene && !scene->getChildren().empty()) {
    bonus = dynamic_cast<BonusScene*>(scene->getChildren().front().get());
  }
  ASSERT_NE(bonus, nullptr);
  MovieAdPop* offer = nullptr;
  for (const auto& child : bonus->getChildren()) {
    if (auto* pop = dynamic_cast<MovieAdPop*>(child.get())) offer = pop;
  }
  ASSERT_NE(offer, nullptr);
  g.game.h().advanceSeconds(0.2);
  g.tap(offer->buttonPosition(MovieAdPop::kWatchTag));
  g.frames(2);
  ASSERT_EQ(g.host().count("showMovie"), 1u);
  EXPECT_TRUE(button().isMovieButtonEnabled()) << "the main screen's button keeps its own gate";

  g.nextTimeTexts();
  g.host().answer("showMovie", 1);
  // The main scene is tested first because popup() dereferences it, and it may not be there while
  // the scenes change.
  ASSERT_TRUE(g.runUntil([&] { return g.game.gameScene() && popup<EndMovieAdPop>(); }))
      << g.server.log();
  EXPECT_EQ(g.serverBalance(), 10);
}

// Both of the game's gates within minutes, in either order: each video the game offered is paid
// as its popup says, once; a third the device's clock lets through early is refused in its own
// words, not as a broken connection.
struct BothGatesTest : MovieAdTest, ::testing::WithParamInterface<bool> {
  // Plays the offer through the main screen's button (true) or a bonus end (false); the coins
  // the completion popup promised, or -1 when none showed.
  int watch(bool fromButton) {
    if (fromButton) {
      openOffer();
      // tapWatch() would dereference a missing popup, so a button that offers nothing ends here.
      if (!popup<MovieAdPop>()) return -1;
      tapWatch();
    } else {
      g.store().setBool(SaveKeys::kBonusPending, true);
      g.frames(1);
      g.game.h().advanceSeconds(2.6 + 4.6);  // the fade, the opening banner
      clock(20);
      g.game.h().advanceSeconds(4.6);  // the closing banner
      MovieAdPop* offer = nullptr;
      if (auto* scene = g.game.h().scene(); scene && !scene->getChildren().empty()) {
        for (const auto& child : scene->getChildren().front()->getChildren()) {
          if (auto* pop = dynamic_cast<MovieAdPop*>(child.get())) offer = pop;
        }
      }
      if (!offer) return -1;
      g.game.h().advanceSeconds(0.2);
      g.tap(offer->buttonPosition(MovieAdPop::kWatchTag));
      g.frames(2);
    }
    // Counted before the answer, so that only a new alert ends the wait below. A refusal then
    // returns at once instead of running into the time limit.
    const std::size_t alerts = g.host().count("showNotifyAlert");
    g.nextTimeTexts();
    g.host().answer("showMovie", 1);
    if (!g.runUntil([&] {
          return (g.game.gameScene() && popup<EndMovieAdPop>()) ||
                 g.host().count("showNotifyAlert") > alerts;
        })) {
      return -1;
    }
    EndMovieAdPop* done = popup<EndMovieAdPop>();
    if (!done) return -1;
    const std::string text =
        done->frame()->getChildByTag<engine::Label>(EndMovieAdPop::kMessageTag)->getString();
    g.game.h().advanceSeconds(0.2);
    g.tap(done->closeButtonPosition());
    g.frames(2);
    // atoi stops at the first character that is no digit: "10 coin ..." gives 10.
    return std::atoi(text.c_str());
  }
};

TEST_P(BothGatesTest, EachOfferedVideoIsPaidOnceAndAThirdIsRefusedAsSuch) {
  const bool buttonFirst = GetParam();
  const int first = watch(buttonFirst);
  EXPECT_EQ(first, 10) << g.server.log();
  EXPECT_EQ(g.serverBalance(), first);
  // One minute is well inside the button's ten-minute cool-down, so the second video has to come
  // through the other gate.
  g.game.h().advanceWallClock(60);
  const int second = watch(!buttonFirst);
  EXPECT_EQ(second, 10) << g.server.log();
  EXPECT_EQ(g.serverBalance(), first + second) << "both paid, each once";

  // The device's clock put ten minutes on: the button offers again, the server's gates have
  // not opened.
  clock(600);
  // The server runs on its own clock, which the game's 600 s do not move.
  ASSERT_TRUE(button().isMovieButtonEnabled());
  const std::size_t alerts = g.host().count("showNotifyAlert");
  EXPECT_EQ(watch(true), -1);
  // watch() also returns -1 when no offer appears, so the new alert is what proves a refusal.
  ASSERT_EQ(g.host().count("showNotifyAlert"), alerts + 1);
  EXPECT_EQ(g.host().lastCall("showNotifyAlert")->text(1),
            VcManager::RefusalText(VcManager::CurrencyOutcome::Refused));
  EXPECT_NE(g.host().lastCall("showNotifyAlert")->text(1), shop_test::kCannotConnect);
  EXPECT_EQ(g.serverBalance(), first + second);
  g.frames(2);
  EXPECT_TRUE(g.scene().isMenuEnabled()) << "the buttons come back after the refusal";
}

// Four hours after a bonus end's video and a button video five minutes apart, both gates open
// again: a bonus end's video and a button video a minute apart are both paid, whichever gate
// the server had counted the earlier ones against.
TEST_F(BothGatesTest, BothGatesFourHoursAfterBothAreEachPaid) {
  // Real time, not the game's wall clock, because the server compares these rows with its own
  // clock.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const std::string did = g.device().did;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((g.server.folder() + "/coins.db").c_str(), &db), SQLITE_OK);
    // The running server uses the same database, so a lock it holds is waited out for up to 5 s.
    sqlite3_busy_timeout(db, 5000);
    // 14'420 s is 20 s more than four hours; 14'120 s is 300 s later and still 280 s short of
    // them. One transaction writes both rows and their 20 coins, so the server never sees one
    // without the other. The balance is an upsert because the device may already have a row.
    const std::string sql =
        "BEGIN IMMEDIATE;"
        "INSERT INTO ledger (device, kind, event, amount, request_id, created_at) VALUES"
        " ('" +
        did + "', 'movie', 'v', 10, 'earlier-1', " + std::to_string(now - 14'420) +
        "),"
        " ('" +
        did + "', 'movie-bonus', 'v', 10, 'earlier-2', " + std::to_string(now - 14'120) +
        ");"
        "INSERT INTO balances (device, balance) VALUES ('" +
        did +
        "', 20)"
        " ON CONFLICT (device) DO UPDATE SET balance = balance + 20;"
        "COMMIT;";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    // The message is allocated by sqlite3_exec and stays null on success, which sqlite3_free
    // accepts.
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // Shows that the rows were written for the device the game reports, before any video is played.
  ASSERT_EQ(g.serverBalance(), 20);
  EXPECT_EQ(watch(false), 10) << g.server.log();
  g.game.h().advanceWallClock(60);
  EXPECT_EQ(watch(true), 10) << g.server.log();
  EXPECT_EQ(g.serverBalance(), 40) << "both paid, each once";
}

// Runs the TEST_P once for each order. The TEST_F on the same fixture is not multiplied by this
// and has no parameter to read.
INSTANTIATE_TEST_SUITE_P(Orders, BothGatesTest, ::testing::Values(true, false),
                         [](const auto& param) {
                           return std::string(param.param ? "ButtonFirst" : "BonusEndFirst");
                         });

}  // namespace
