// The bonus feeding, pushed by the main scene when a bonus is pending.
#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/Tables.h"
#include "engine/director/TransitionScene.h"
#include "scene/BonusScene.h"
#include "shop/MovieAdPop.h"
#include "tests/game/support/GameFixture.h"

using testing_support::GameFixture;

namespace {

constexpr double kTransition = 2.6;  // past the fade through white
constexpr double kBanner = 4.6;      // past a banner's pass

// Starts each test in a main scene past the opening. Tests steer two clocks apart: seconds() runs
// scene time for fades, banners and meals, while clock() moves the wall clock, which the countdown
// and the return of eaten food follow.
struct BonusTest : ::testing::Test {
  GameFixture game;

  void SetUp() override {
    game.launchPastOpening();
    frames(2);
  }
  void frames(int n) { game.h().advanceFrames(static_cast<std::uint64_t>(n)); }
  void seconds(double s) { game.h().advanceSeconds(s); }
  engine::SettingsStore& store() { return game.h().settings(); }
  // Wall-clock seconds, a frame after each.
  void clock(int n) {
    for (int i = 0; i < n; ++i) {
      game.h().advanceWallClock(1);
      frames(1);
    }
  }
  // During the fade the running scene is the transition, so the feeding is looked for in the scene
  // coming in. It must be the first child there; with any other scene on top the result is null,
  // which tests also use to see that the feeding has closed.
  BonusScene* bonus() {
    engine::Scene* scene = game.h().scene();
    if (auto* fade = dynamic_cast<engine::TransitionScene*>(scene)) scene = fade->incoming().get();
    if (!scene || scene->getChildren().empty()) return nullptr;
    return dynamic_cast<BonusScene*>(scene->getChildren().front().get());
  }
  // The main scene pushes the feeding; frames run until it takes taps.
  BonusScene& startFeeding() {
    store().setBool(SaveKeys::kBonusPending, true);
    frames(1);
    seconds(kTransition);
    EXPECT_NE(bonus(), nullptr);
    seconds(kBanner);
    return *bonus();
  }
  int visibleFood(BonusScene& b) {
    int n = 0;
    for (int i = 0; i < FoodLayer::kSlots; ++i) n += b.food(i)->foodSprite()->isVisible() ? 1 : 0;
    return n;
  }
  // Taps the first food on screen; its slot.
  int tapAFood(BonusScene& b) {
    for (int i = 0; i < FoodLayer::kSlots; ++i) {
      engine::Sprite* sprite = b.food(i)->foodSprite();
      if (!sprite->isVisible()) continue;
      const engine::Rect r = sprite->getWorldBoundingBox();
      game.h().tap({r.midX(), r.midY()});
      return i;
    }
    return -1;
  }
  float exp() { return store().getFloat(SaveKeys::kExp); }
  // Looks through direct children only; null means that no offer is open.
  MovieAdPop* videoOffer(BonusScene& b) {
    for (const auto& child : b.getChildren()) {
      if (auto* pop = dynamic_cast<MovieAdPop*>(child.get())) return pop;
    }
    return nullptr;
  }
};

// The first frame takes the flag and holds the main scene, and by the second the feeding is there.
// The two digits read 2 and 0, for 20 seconds.
TEST_F(BonusTest, APendingBonusPushesTheFeedingWithFifteenFoodsOnItsFirstFrame) {
  GameScene* main = game.gameScene();
  store().setBool(SaveKeys::kBonusPending, true);
  frames(1);
  EXPECT_FALSE(store().getBool(SaveKeys::kBonusPending)) << "taken at once";
  EXPECT_TRUE(main->popupOpen());
  frames(1);
  ASSERT_NE(bonus(), nullptr);
  EXPECT_EQ(visibleFood(*bonus()), FoodLayer::kSlots);
  EXPECT_EQ(bonus()->shownTens(), 2);
  EXPECT_EQ(bonus()->shownUnits(), 0);
  EXPECT_TRUE(game.h().host().lastCall("showRectangleAd") &&
              !game.h().host().lastCall("showRectangleAd")->flag(0));
}

TEST_F(BonusTest, TapsWaitForTheOpeningBannerThenFeedByTheBonusRecord) {
  store().setBool(SaveKeys::kBonusPending, true);
  frames(1);
  seconds(kTransition);
  BonusScene& b = *bonus();
  const float before = exp();
  tapAFood(b);
  // As long as the wait after the second tap below, where the meal does show in the EXP; so an
  // unchanged value here means the tap was ignored.
  seconds(3);
  EXPECT_EQ(exp(), before) << "no feeding during the opening banner";

  seconds(kBanner);
  // The start time is saved once the banner has passed, so the banner takes nothing from the
  // feeding's 20 seconds.
  EXPECT_EQ(store().getDouble(SaveKeys::kBonusStartTime),
            static_cast<double>(game.h().wallClock()));
  const int slot = tapAFood(b);
  ASSERT_GE(slot, 0);
  seconds(0.2);
  EXPECT_FALSE(b.food(slot)->foodSprite()->isVisible()) << "eaten";
  seconds(3);
  // The gain comes from the bonus record of the stage table, not from the record of the current
  // stage.
  const float gain = Tables::floatOf(Tables::bonusRecord(game.stageTable()), "Small");
  EXPECT_FLOAT_EQ(exp(), before + gain);
  EXPECT_FALSE(b.food(slot)->foodSprite()->isVisible()) << "not back while the clock stands";
  clock(1);
  EXPECT_TRUE(b.food(slot)->foodSprite()->isVisible()) << "back a second later";
  EXPECT_EQ(b.expLabel()->getString(),
            std::to_string(static_cast<int>(exp())) + "/" + std::to_string(b.maxExp()));
}

// After 19 s of wall clock the display shows 20 - 19 = 1 and the feeding still runs; the 20th
// second brings 0 and the end. The offer is looked for only after the closing banner.
TEST_F(BonusTest, EndsByTimeCountingDownToZeroAndOffersAVideo) {
  BonusScene& b = startFeeding();
  EXPECT_EQ(b.shownTens() * 10 + b.shownUnits(), 20);
  clock(19);
  EXPECT_EQ(b.shownTens() * 10 + b.shownUnits(), 1);
  EXPECT_FALSE(b.hasEnded());
  clock(1);
  EXPECT_TRUE(b.hasEnded());
  EXPECT_EQ(b.shownTens() * 10 + b.shownUnits(), 0);
  seconds(kBanner);
  ASSERT_NE(videoOffer(b), nullptr) << "no video for four hours";

  // Closing the offer closes the feeding, and the main scene takes over again.
  game.h().tap(videoOffer(b)->buttonPosition(MovieAdPop::kCloseTag));
  EXPECT_EQ(game.h().posted().count(Notifications::kEndBonus), 1u);
  frames(2);
  ASSERT_NE(game.gameScene(), nullptr);
  EXPECT_FALSE(store().getBool(SaveKeys::kBonusPending));
  EXPECT_TRUE(game.gameScene()->isMenuEnabled());
}

// The limit itself is still too early: 14400 s, exactly four hours, gives no offer, and 14401 s
// does.
TEST_F(BonusTest, NoVideoOfferWithinFourHoursOfTheLastOneStartedHere) {
  struct Case {
    std::int64_t ago;
    bool offered;
  };
  for (const Case c : {Case{14400, false}, Case{14401, true}}) {
    // Both cases use the same game, so each must end with the main scene back on top, ready to
    // push the next feeding.
    BonusScene& b = startFeeding();
    clock(20);
    // Looked at once the closing banner has passed.
    store().setInt(SaveKeys::kMovieAdTime02, static_cast<int>(game.h().wallClock() - c.ago));
    seconds(kBanner);
    if (c.offered) {
      ASSERT_NE(videoOffer(b), nullptr) << c.ago;
      game.h().tap(videoOffer(b)->buttonPosition(MovieAdPop::kCloseTag));
    } else {
      EXPECT_EQ(bonus(), nullptr) << c.ago << ": closed without an offer";
    }
    frames(2);
    ASSERT_NE(game.gameScene(), nullptr);
  }
}

// Watching the video ends the feeding as closing the offer does, and saves the time under the key
// that the four-hour limit is measured from.
TEST_F(BonusTest, AVideoStartedFromTheOfferRecordsItsTime) {
  BonusScene& b = startFeeding();
  clock(20);
  seconds(kBanner);
  ASSERT_NE(videoOffer(b), nullptr);
  // The answer must be in before the tap on the watch button; the 0.2 s below let it arrive.
  game.h().host().setAnswer("checkMovieReady", AppBase::ScriptedHost::Answer::later(1));
  seconds(0.2);
  game.h().tap(videoOffer(b)->buttonPosition(MovieAdPop::kWatchTag));
  frames(2);
  EXPECT_EQ(game.h().host().count("showMovie"), 1u);
  EXPECT_EQ(store().getInt(SaveKeys::kMovieAdTime02), static_cast<int>(game.h().wallClock()));
  EXPECT_EQ(game.h().posted().count(Notifications::kEndBonus), 1u);
}

TEST_F(BonusTest, FillingTheExpEndsAtOnceWithoutAnOfferAndTheEvolutionFollows) {
  const int max = Tables::intOf(game.stageRecord(1), "Exp");
  // One short of full, so that a single bite fills the EXP. The label then reads max/max, with
  // nothing above the maximum shown.
  store().setFloat(SaveKeys::kExp, static_cast<float>(max) - 1);
  BonusScene& b = startFeeding();
  tapAFood(b);
  seconds(3);
  EXPECT_TRUE(b.hasEnded());
  EXPECT_TRUE(b.isExpFull());
  EXPECT_EQ(b.expLabel()->getString(), std::to_string(max) + "/" + std::to_string(max));
  // The time running out later changes nothing.
  clock(20);
  seconds(kBanner);
  EXPECT_EQ(game.h().posted().count(Notifications::kEndBonus), 1u);
  frames(2);
  ASSERT_NE(game.gameScene(), nullptr);
  // The main scene is back by now and gets one more frame, after which the full EXP has started
  // the evolution.
  frames(1);
  EXPECT_EQ(game.gameScene()->character()->state(), CharacterLayer::kEvolving);
}

}  // namespace
