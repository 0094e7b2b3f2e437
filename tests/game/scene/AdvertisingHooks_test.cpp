// The main scene's interstitials, its offer-wall button and the events its buttons track.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/notifications/NotificationCenter.h"
#include "scene/GameScene.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/support/ScriptedTapjoy.h"

using AppBase::ScriptedHost;
using engine::RecordingAudioEngine;
using testing_support::GameFixture;
using testing_support::ScriptedTapjoy;
using testing_support::ScriptedTapjoyFixture;

namespace {

constexpr const char* kWall = "NEWSボタン";
// Frames in one second of scene time; the frame counts below turn delays into frames with it.
constexpr int kFps = 60;

// A later start, past its entry interstitial, with a scripted SDK.
struct AdsGame {
  GameFixture game;
  // Exists before the constructor body launches the game, so the events of the launch already
  // reach the scripted SDK and can be counted there.
  ScriptedTapjoyFixture tapjoy;

  AdsGame() {
    game.launchPastOpening();
    frames(2);  // the advert closes and the stage music comes in
    // Marks where the launch's events end; eventsSinceLaunch() cuts the list at this index.
    eventsAtLaunch = tapjoy.sdk().trackedEvents().size();
  }
  std::size_t eventsAtLaunch = 0;
  // What was tracked since the launch's own events ("初回起動", "通常起動").
  std::vector<std::string> eventsSinceLaunch() {
    const auto& all = tapjoy.sdk().trackedEvents();
    return {all.begin() + static_cast<std::ptrdiff_t>(eventsAtLaunch), all.end()};
  }
  GameScene& scene() { return *game.gameScene(); }
  engine::SettingsStore& store() { return game.h().settings(); }
  // Counts from the start of the game and so includes the interstitial shown on entry; tests take
  // a count first and compare the difference.
  std::size_t interstitials() { return game.h().host().count("showInterstitial"); }
  void post(const char* name) { game.h().engine().notificationCenter().post(name); }
  void frames(int n) { game.h().advanceFrames(static_cast<std::uint64_t>(n)); }
  // Seconds of frames and of wall clock together.
  void seconds(int n) {
    // One step of the wall clock, then 60 frames. Both must move where a test waits for scene
    // delays as well as for things that follow the clock.
    for (int i = 0; i < n; ++i) {
      game.h().advanceWallClock(1);
      frames(kFps);
    }
  }
  // Wall-clock seconds with one frame each: enough for the once-a-minute placement check.
  void clockSeconds(int n) {
    for (int i = 0; i < n; ++i) {
      game.h().advanceWallClock(1);
      frames(1);
    }
  }
  bool wallButtonShown() { return scene().offerWallButton()->isVisible(); }
  engine::RecordingAudioEngine::MusicState music() { return game.audio().musicState(); }
};

// Each case posts its closes and checks both the adverts shown and the counter left over: two
// closes leave 2 and show nothing, three show one and leave 0, six show two and leave 0.
TEST(AdvertisingHooks, EveryThirdCountedCloseIsFollowedByAnInterstitial) {
  struct Case {
    const char* what;
    std::vector<const char*> closes;
    std::size_t shown;
    int countedAfter;
  };
  using N = std::vector<const char*>;
  const std::vector<Case> cases = {
      {"three menu closes", N(3, Notifications::kCloseMenu), 1, 0},
      {"diary, help and limited shop count as the menu does",
       {Notifications::kCloseBook, Notifications::kCloseHelp, Notifications::kCloseHiddenShop},
       1,
       0},
      {"two are not enough", {Notifications::kCloseMenu, Notifications::kCloseBook}, 0, 2},
      {"six make two", N(6, Notifications::kCloseHelp), 2, 0},
      {"shop, share and review closes do not count",
       {Notifications::kCloseShop, Notifications::kCloseShop, Notifications::kCloseShop,
        Notifications::kCloseShare, Notifications::kCloseReview, Notifications::kCloseEndReview},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new game for each case, so that the counter starts from zero and no close carries over
    // from the case before.
    AdsGame g;
    const std::size_t entry = g.interstitials();
    for (const char* close : c.closes) {
      g.post(close);
      // The frames must run between closes: 12 frames are 0.2 s, enough for the delay of 0.1 s and
      // for the advert to be answered, so the next close finds the scene free.
      g.frames(12);  // 0.1 s, the advert, its close
    }
    EXPECT_EQ(g.interstitials() - entry, c.shown);
    EXPECT_FALSE(g.scene().popupOpen());
    EXPECT_EQ(g.scene().interstitialCount(), c.countedAfter);
  }
}

// Follows one advert frame by frame. The third close holds the scene and pauses the music by the
// next frame, the advert is still not asked for after 6 frames, and it has been after 8.
TEST(AdvertisingHooks, TheCounterTriggeredInterstitialComesATenthOfASecondLaterAndHoldsTheScene) {
  AdsGame g;
  // The advert stays open until the test answers it, which makes the held state visible; otherwise
  // it would close by itself within a few frames.
  g.game.h().host().setAnswer("showInterstitial", ScriptedHost::Answer::never());
  const std::size_t entry = g.interstitials();
  for (int i = 0; i < 3; ++i) g.post(Notifications::kCloseMenu);
  g.frames(1);
  EXPECT_TRUE(g.scene().popupOpen());
  // The counter goes back to 0 when the advert is decided on, before it is shown.
  EXPECT_EQ(g.scene().interstitialCount(), 0);
  EXPECT_EQ(g.music(), RecordingAudioEngine::MusicState::Paused);
  g.frames(5);
  EXPECT_EQ(g.interstitials(), entry);
  g.frames(2);
  EXPECT_EQ(g.interstitials(), entry + 1);
  g.frames(120);
  EXPECT_TRUE(g.scene().popupOpen()) << "held until the advert closes";
  EXPECT_TRUE(g.scene().isMenuEnabled()) << "the buttons stay on for it";
  // The answer frees the scene within the call itself; the music is checked one frame later.
  g.game.h().host().answer("showInterstitial", 1);
  EXPECT_FALSE(g.scene().popupOpen());
  g.frames(1);
  EXPECT_EQ(g.music(), RecordingAudioEngine::MusicState::Playing);
}

// The first main scene of an installation asks for nothing, even after 30 frames. The scene built
// by the restart is held from the beginning and asks between its 5th and 7th frame, about a tenth
// of a second in.
TEST(AdvertisingHooks, OnlyMainScenesAfterTheFirstAskForAnInterstitialOnEntry) {
  GameFixture game;
  ScriptedTapjoyFixture tapjoy;
  game.launch();  // a fresh installation: the stage-1 story opens at once
  game.h().advanceFrames(30);
  EXPECT_EQ(game.h().host().count("showInterstitial"), 0u);
  EXPECT_EQ(game.h().settings().getInt(SaveKeys::kMainSceneCount), 1);

  // Set before the restart, because the new scene asks for its advert within a few frames and the
  // answer must already be withheld by then.
  game.h().host().setAnswer("showInterstitial", ScriptedHost::Answer::never());
  game.restart();
  EXPECT_TRUE(game.gameScene()->popupOpen());
  game.h().advanceFrames(5);
  EXPECT_EQ(game.h().host().count("showInterstitial"), 0u);
  game.h().advanceFrames(2);
  EXPECT_EQ(game.h().host().count("showInterstitial"), 1u);
  game.h().advanceFrames(120);
  EXPECT_TRUE(game.gameScene()->popupOpen()) << "held until the advert closes";
  EXPECT_NE(game.audio().musicState(), RecordingAudioEngine::MusicState::Playing);
  game.h().host().answer("showInterstitial", 1);
  game.h().advanceFrames(1);
  EXPECT_EQ(game.audio().musicState(), RecordingAudioEngine::MusicState::Playing);
}

// Two conditions must both hold: stage 2 or later, and no bonus pending. Stage 7 with a bonus
// pending shows nothing, as does stage 1 without one. Unlike the counted closes, this advert is
// asked for during the post, so no frames run before the check.
TEST(AdvertisingHooks, AStoryCloseShowsAnInterstitialFromStageTwoOnWithoutAPendingBonus) {
  struct Case {
    const char* close;
    int stage;
    bool bonusPending;
    bool shown;
  };
  for (const Case& c : {Case{Notifications::kCloseStory, 1, false, false},
                        Case{Notifications::kCloseStory, 2, false, true},
                        Case{Notifications::kCloseStory, 7, true, false},
                        Case{Notifications::kCloseBookWithEvo, 1, false, false},
                        Case{Notifications::kCloseBookWithEvo, 12, false, true}}) {
    SCOPED_TRACE(std::string(c.close) + " at stage " + std::to_string(c.stage));
    AdsGame g;
    g.game.h().host().setAnswer("showInterstitial", ScriptedHost::Answer::never());
    // No frame may run between these writes and the post: the main scene takes a pending bonus on
    // its next frame, and the close would then no longer find it.
    g.store().setInt(SaveKeys::kStage, c.stage);
    g.store().setBool(SaveKeys::kBonusPending, c.bonusPending);
    const std::size_t before = g.interstitials();
    // With the music paused beforehand, finding it playing in the cases without an advert shows
    // that the close itself resumed it.
    g.scene().CtrlBgm(GameScene::kBgmPause);  // as the story holds it
    g.post(c.close);
    EXPECT_EQ(g.interstitials() - before, c.shown ? 1u : 0u);
    EXPECT_EQ(g.scene().popupOpen(), c.shown);
    EXPECT_TRUE(g.scene().isMenuEnabled());
    EXPECT_EQ(g.music(), c.shown ? RecordingAudioEngine::MusicState::Paused
                                 : RecordingAudioEngine::MusicState::Playing);
    if (!c.shown) continue;
    g.game.h().host().answer("showInterstitial", 1);
    EXPECT_FALSE(g.scene().popupOpen());
    EXPECT_EQ(g.music(), RecordingAudioEngine::MusicState::Playing) << "resumed by the close";
  }
}

// The game starts with three charges here, so only the third use, numbered 2, leads to an advert.
// The check brackets the two seconds: nothing after 118 frames, one advert after 122.
TEST(AdvertisingHooks, UsingTheLastExpUpChargeShowsAnInterstitialTwoSecondsLater) {
  AdsGame g;
  const std::size_t entry = g.interstitials();
  for (int use = 0; use < 3; ++use) {
    SCOPED_TRACE(use);
    const auto start = g.interstitials();
    g.game.h().tap(g.scene().buttonPosition(GameScene::kExpUp));
    g.frames(2 * kFps - 2);
    EXPECT_EQ(g.interstitials(), start);
    g.frames(4);
    EXPECT_EQ(g.interstitials(), start + (use == 2 ? 1u : 0u));
    // Without this wait the next tap would come while the feeding still runs and the buttons are
    // off.
    g.seconds(5);  // the feeding ends, the buttons come back
  }
  EXPECT_EQ(g.interstitials(), entry + 1);
}

// Follows one placement through its life: no request at 59 s, one by 61 s, still the same one at
// 601 s, and a second by 721 s, when the first has passed its 600 s. The button hides again
// because the new request is not finished either.
TEST(AdvertisingHooks, TheOfferWallButtonAppearsAfterTheFirstMinuteOnceItsPlacementIsReady) {
  AdsGame g;
  g.tapjoy.installCoinServer();
  // The request stays open until finishRequest() is called, which separates being asked for from
  // being ready.
  g.tapjoy.sdk().setContent(kWall, ScriptedTapjoy::When::Never, ScriptedTapjoy::Content::Ready);
  g.clockSeconds(59);
  EXPECT_FALSE(g.wallButtonShown());
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 0) << "first checked a minute in";
  g.clockSeconds(2);
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 1);
  EXPECT_FALSE(g.wallButtonShown()) << "not before it is ready";
  g.tapjoy.sdk().finishRequest(kWall);
  EXPECT_TRUE(g.wallButtonShown());
  g.clockSeconds(540);
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 1) << "kept while it is valid";
  g.clockSeconds(120);
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 2) << "reloaded once 600 s old";
  EXPECT_FALSE(g.wallButtonShown());
}

TEST(AdvertisingHooks, WithoutACoinServerTheOfferWallIsNeverOffered) {
  AdsGame g;
  TapjoyCtrl::SetCoinServer(nullptr);  // the launch installs the game's coin server
  // Long enough for several of the once-a-minute checks to fall due, so the zero below does not
  // come from stopping too early.
  g.clockSeconds(200);
  EXPECT_FALSE(g.wallButtonShown());
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 0);
}

// A request that brings no content is not kept for 600 s as a ready one is. The count is 1 at 61
// s, still 1 at 119 s and 2 at 120 s, so the next check in line asks again.
TEST(AdvertisingHooks, AnEmptyWallKeepsTheButtonHiddenUntilALaterCheck) {
  AdsGame g;
  g.tapjoy.installCoinServer();
  g.tapjoy.sdk().setContent(kWall, ScriptedTapjoy::When::Now, ScriptedTapjoy::Content::None);
  g.clockSeconds(61);
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 1);
  EXPECT_FALSE(g.wallButtonShown());
  g.clockSeconds(58);
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 1);
  g.clockSeconds(1);
  EXPECT_EQ(g.tapjoy.sdk().requestCount(kWall), 2);
}

// Follows the wall from the tap to the query after it. While it is open the scene is held, the
// director paused and the banners off; closing it gives the scene back and starts the six-second
// wait.
TEST(AdvertisingHooks, TheOfferWallShowsOnATapAndTheBalanceIsQueriedOnceSixSecondsAfterItCloses) {
  AdsGame g;
  g.tapjoy.installCoinServer();
  g.clockSeconds(61);
  ASSERT_TRUE(g.wallButtonShown());
  g.game.h().tap(g.scene().buttonPosition(GameScene::kOfferWall));
  EXPECT_EQ(g.tapjoy.sdk().trackedEvents().back(), "オファーウォール");
  EXPECT_EQ(g.tapjoy.sdk().shown(), std::vector<std::string>{kWall});
  EXPECT_FALSE(g.wallButtonShown());
  EXPECT_TRUE(g.scene().popupOpen());
  EXPECT_FALSE(g.scene().isMenuEnabled());
  EXPECT_TRUE(g.game.h().director().isPaused());
  EXPECT_FALSE(g.game.h().host().lastCall("showBannerAd")->flag(0));
  EXPECT_FALSE(g.game.h().host().lastCall("showNativeAd")->flag(0));

  // The coins are credited while the wall is still open, and the alert that reports them is
  // answered before the wall closes.
  g.tapjoy.sdk().reward("WallCoins", 40);
  g.game.h().host().answer("showNotifyAlert", 1);
  g.tapjoy.sdk().dismiss();
  EXPECT_FALSE(g.scene().popupOpen());
  EXPECT_TRUE(g.scene().isMenuEnabled());
  // Closing counts as a check, so the wait for the next one runs from this moment.
  EXPECT_EQ(g.scene().lastPlacementCheck(), g.game.h().wallClock());
  EXPECT_FALSE(g.wallButtonShown()) << "until a later check loads it again";
  // The reward has made one query of its own, for 40. Later counts are compared with this one to
  // single out the balance query.
  const std::size_t credited = g.tapjoy.queries().size();
  ASSERT_EQ(credited, 1u);
  EXPECT_EQ(g.tapjoy.queries()[0].amount, 40);

  // Six seconds are 360 frames: nothing new after 358, one more query after 362.
  g.frames(6 * kFps - 2);
  EXPECT_EQ(g.tapjoy.queries().size(), credited);
  g.frames(4);
  ASSERT_EQ(g.tapjoy.queries().size(), credited + 1);
  EXPECT_EQ(g.tapjoy.queries().back().amount, 0) << "the balance, unchanged";
  g.clockSeconds(30);
  EXPECT_EQ(g.tapjoy.queries().size(), credited + 1) << "exactly once";
}

TEST(AdvertisingHooks, TheMainScreenButtonsTrackTheirEvents) {
  struct Case {
    int tag;
    const char* event;
  };
  // The menu and shop buttons ("メニュー", "ショップ") join this table with their screens.
  for (const Case& c : {Case{GameScene::kExpUp, "経験値大"}}) {
    SCOPED_TRACE(c.event);
    AdsGame g;
    g.frames(1);
    g.game.h().tap(g.scene().buttonPosition(c.tag));
    // The whole list is compared, so a tap that tracked a second event would fail as well.
    EXPECT_EQ(g.eventsSinceLaunch(), std::vector<std::string>{c.event});
  }
}

// No frame runs between the two calls: both events are tracked by the callbacks themselves, in the
// order in which they come.
TEST(AdvertisingHooks, GoingToTheBackgroundAndBackIsTracked) {
  AdsGame g;
  g.game.app().applicationDidEnterBackground();
  g.game.app().applicationWillEnterForeground();
  EXPECT_EQ(g.eventsSinceLaunch(),
            (std::vector<std::string>{"バックグラウンド", "フォアグラウンド"}));
}

}  // namespace
