// The review request: the reward goes through the real coin server once per installation, the
// store page opens, the thank-you popup follows; closing it counts towards nothing and shows an
// interstitial from stage 2 on.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "protocol/Protocol.h"
#include "server/TimeEncrypter.h"
#include "server/VcManager.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/game/story/StoryTestSupport.h"
#include "ui/EndReviewPop.h"
#include "ui/ReviewLayer.h"

namespace {

using story_test::StoryGame;

// The main scene talking to a real coin server, on the real clock (the server checks it).
class ReviewTest : public ::testing::Test, protected StoryGame {
 protected:
  coin::testing::CoinServerProcess server;

  // The clock and the host's dates all come from one `now`, so they agree with each other and with
  // the server's time. The address can be set only after the start, when the port is known. Tests
  // call startAt() in their own body, after all this is in place.
  void SetUp() override {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    h().setWallClock(now);
    const std::string base = TimeEncrypter::encBaseDateAt(now);
    host->setText("getEncBaseDate", base);
    host->setText("getEncryptDate", protocol::encryptDate(base));
    host->setText("getCurrentDate", TimeEncrypter::currentDateAt(now));
    ASSERT_TRUE(server.start()) << server.log();
    VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  }
  // The manager and its address are shared by the whole process. Both are reset so that a later
  // test does not talk to this test's server.
  void TearDown() override {
    VcManager::purgeSharedInstance();
    VcManager::SetServerBaseUrl(std::string(protocol::kDefaultBaseUrl));
  }

  // Real time for the server's answers: frames with the host's later answers in between.
  bool waitFor(const std::function<bool()>& done) {
    // Gives up after ten real seconds. The condition is asked once more at the end, so the result
    // tells success from a timeout; `done` must therefore bear being called repeatedly.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      host->pump();
      h().advanceFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  bool parametersArrived() {
    // The price is positive once the server's parameters are in, so tests wait for this before
    // they read it.
    return waitFor([] { return VcManager::sharedInstance()->GetServerParamInt("BonusPrice") > 0; });
  }
  // The balance as the server has it now.
  int serverBalance() {
    bool answered = false;
    // The query is answered later, so the flag set by the callback ends the wait, and the balance
    // is then read from the manager.
    VcManager::sharedInstance()->QueryCurrency(0, nullptr, [&](int) { answered = true; });
    EXPECT_TRUE(waitFor([&] { return answered; }));
    return VcManager::sharedInstance()->getCurrency();
  }
  ReviewLayer& review() { return *scene()->reviewLayer(); }
  engine::MenuItem& button(int tag) {
    return *review().buttonMenu()->getChildByTag<engine::MenuItem>(tag);
  }
  // Searches the scene afresh at each call and gives null when no thank-you popup is there, so
  // callers can test for its coming and going.
  EndReviewPop* endPop() const {
    for (const auto& child : scene()->getChildren()) {
      if (auto* pop = dynamic_cast<EndReviewPop*>(child.get())) return pop;
    }
    return nullptr;
  }
  void openReview() {
    // As the story's hand-over leaves the main scene.
    scene()->menuEnabledFalse();
    // The text "1" asks for the reward along with the request.
    h().engine().notificationCenter().post(Notifications::kOpenReview, std::string("1"));
    frames(1);
    ASSERT_TRUE(review().isVisible());
    ASSERT_TRUE(review().buttonMenu()->isEnabled());
  }
  // Taps "review" and waits for the thank-you popup; returns what it says.
  std::string writeReview() {
    // The request hides at once, while the popup may come later and is waited for. The texts of
    // its labels are joined in child order; without a popup the result is empty and the callers'
    // comparisons fail.
    tap(button(ReviewLayer::kReviewTag));
    EXPECT_FALSE(review().isVisible());
    EXPECT_TRUE(waitFor([&] { return endPop() != nullptr; }));
    std::string said;
    if (EndReviewPop* pop = endPop()) {
      for (const auto& child : pop->frame()->getChildren()) {
        if (auto* label = dynamic_cast<engine::Label*>(child.get())) said += label->getString();
      }
    }
    return said;
  }
  void closeEndPop() {
    ASSERT_NE(endPop(), nullptr);
    tapMenu(*endPop()->closeMenu());
    frames(1);
    EXPECT_EQ(endPop(), nullptr);
  }
};

TEST_F(ReviewTest, TheRewardIsCreditedOnceAndNeverAgainAfterARestart) {
  startAt(2, true, false);
  ASSERT_TRUE(parametersArrived()) << server.log();
  // The amount is read from the server's parameters, so the test follows the configuration and not
  // a fixed number.
  const int price = VcManager::sharedInstance()->GetServerParamInt("BonusPrice");
  const int before = serverBalance();

  openReview();
  // Counted before the tap, so that the later comparison shows whether the reward raised an alert
  // besides the popup.
  const std::size_t alerts = host->count("showNotifyAlert");
  const std::string said = writeReview();
  EXPECT_NE(said.find(std::to_string(price) + "coin 贈ったよ"), std::string::npos) << said;
  EXPECT_TRUE(store().getBool(SaveKeys::kReviewRequested));
  ASSERT_NE(host->lastCall("openUrl"), nullptr);
  EXPECT_EQ(host->lastCall("openUrl")->text(0), ReviewLayer::storePageUrl());
  EXPECT_EQ(host->count("showNotifyAlert"), alerts) << "announced once, by the thank-you";
  EXPECT_EQ(serverBalance(), before + price);
  EXPECT_FALSE(scene()->isMenuEnabled());
  closeEndPop();
  EXPECT_TRUE(scene()->isMenuEnabled()) << "CLOSEENDREVIEW gives the buttons back";

  // A later start: the saved flag keeps the reward from being asked for again.
  VcManager::purgeSharedInstance();
  game.restart();
  game.passEntryInterstitial();
  ASSERT_TRUE(parametersArrived()) << server.log();
  openReview();
  EXPECT_EQ(writeReview(), "レビューありがとう!");
  EXPECT_EQ(serverBalance(), before + price);

  // Even with the flag lost, the server pays a device's review only once.
  store().setBool(SaveKeys::kReviewRequested, false);
  closeEndPop();
  const std::size_t alertsBefore = host->count("showNotifyAlert");
  openReview();
  EXPECT_EQ(writeReview(), "レビューありがとう!") << "no gift is named that was not given";
  EXPECT_TRUE(store().getBool(SaveKeys::kReviewRequested));
  EXPECT_EQ(host->count("showNotifyAlert"), alertsBefore);
  EXPECT_EQ(serverBalance(), before + price);
}

TEST_F(ReviewTest, OpeningShowsTheCharacterAndClearsTheHeldBackRequest) {
  startAt(4, true, false);
  store().setBool(SaveKeys::kReviewHeldBack, true);
  // An id of 0 is set before opening to reach the lower bound of the character numbers.
  review().setCharacterId(0);
  openReview();
  EXPECT_EQ(pictureOf(*review().characterSprite()), GameManager::characterName(1, 0))
      << "ids below 1 show the first character";
  EXPECT_TRUE(review().rewardRequest());
  EXPECT_FALSE(store().getBool(SaveKeys::kReviewHeldBack));
  // The placeholder must be gone and the player's name be in the text.
  EXPECT_EQ(review().requestLabel()->getString().find("[name]"), std::string::npos);
  EXPECT_NE(review().requestLabel()->getString().find(story_test::kName), std::string::npos);
  // Posted a second time while the layer is open, which shows that the later message decides about
  // the reward.
  h().engine().notificationCenter().post(Notifications::kOpenReview, std::string("0"));
  EXPECT_FALSE(review().rewardRequest()) << "only the text \"1\" asks for the reward";
}

TEST_F(ReviewTest, AnEvenStagesStoryLeadsThroughTheRequestAndTheThanksBackToPlay) {
  startAt(2, false, false);
  ASSERT_TRUE(parametersArrived()) << server.log();
  frames(1);
  skipIntermission();
  StoryLayer* story = scene()->storyLayer();
  ASSERT_GE(until([&] { return story->isVisible() && story->closeMenu()->isEnabled(); }, 5), 0);
  // Noted before the story is left, to compare with the character the request shows.
  const int character = scene()->character()->characterId();
  // Turns to the last page, one tap fewer than there are pages: four taps for five pages. The cast
  // relies on the group's first child being its menu.
  for (int page = 0; page + 1 < story->pageCount(); ++page) {
    tapMenu(*static_cast<engine::Menu*>(story->nextGroup()->getChildren().front().get()));
    frames(1);
  }
  tapMenu(*story->closeMenu());
  frames(1);
  ASSERT_TRUE(review().isVisible());
  EXPECT_EQ(review().characterId(), character);
  EXPECT_EQ(pictureOf(*review().characterSprite()), GameManager::characterName(character, 0));
  EXPECT_TRUE(scene()->popupOpen());
  EXPECT_FALSE(scene()->isMenuEnabled());
  writeReview();
  frames(1);
  EXPECT_TRUE(scene()->popupOpen()) << "the thanks still covers the scene";
  closeEndPop();
  EXPECT_FALSE(scene()->popupOpen());
  EXPECT_TRUE(scene()->isMenuEnabled());
  // After a written review the thanks reports the end, so the request's own close message must not
  // come as well.
  EXPECT_EQ(h().posted().count(Notifications::kCloseReview), 0u);
  EXPECT_EQ(h().posted().count(Notifications::kCloseEndReview), 1u);
  EXPECT_FALSE(story->isReview()) << "the request is not made again";
}

TEST(ReviewLayerClose, ShowsAnInterstitialFromStageTwoUnlessABonusIsPending) {
  struct Case {
    int stage;
    bool bonusPending;
    std::size_t interstitials;
  };
  // Stage 1 is just below the limit and stage 2 on it. The last case repeats stage 7 with a
  // pending bonus, which alone makes the difference between one interstitial and none.
  for (const Case c : {Case{1, false, 0}, Case{2, false, 1}, Case{7, false, 1}, Case{7, true, 0}}) {
    SCOPED_TRACE(c.stage);
    StoryGame fresh;
    fresh.startAt(c.stage, true, false);
    fresh.store().setBool(SaveKeys::kBonusPending, c.bonusPending);
    fresh.h().engine().notificationCenter().post(Notifications::kOpenReview, std::string("1"));
    fresh.frames(1);
    // Starting the game can show interstitials of its own, so the count is taken just before the
    // close and the difference compared.
    const std::size_t before = fresh.h().host().count("showInterstitial");
    ReviewLayer& layer = *fresh.scene()->reviewLayer();
    fresh.tap(*layer.buttonMenu()->getChildByTag(ReviewLayer::kCloseTag));
    fresh.frames(1);
    EXPECT_FALSE(layer.isVisible());
    EXPECT_EQ(fresh.h().posted().count(Notifications::kCloseReview), 1u);
    EXPECT_EQ(fresh.h().host().count("showInterstitial") - before, c.interstitials);
    // Closing without a review opens no store page and leaves the saved flag unset.
    EXPECT_EQ(fresh.h().host().count("openUrl"), 0u);
    EXPECT_FALSE(fresh.store().getBool(SaveKeys::kReviewRequested));
  }
}

}  // namespace
