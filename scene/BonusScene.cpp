/*
 * Runs a timed feeding round, from the opening banner to popping the scene. When the transition is
 * over the start banner passes, and its last action calls actionStart, which sets the deadline and
 * turns on updates and touches. The round ends in actionEnd, reached from the clock in update or
 * from the notification that follows a bite. The end banner then leads to an optional video popup
 * and on to actionClose. EXP is not held here: the character writes it to the settings store, and
 * this scene reads it back from there.
 */
#include "scene/BonusScene.h"

#include <algorithm>
#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/storage/UserSettings.h"
#include "engine/touch/Touch.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/ExpGauge.h"
#include "shop/MovieAdPop.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

// Passed to both the food slot and the character for one bite, so the two work from the same time;
// the character uses it as the length of its move.
constexpr float kPreyDelay = 0.1f;

engine::SettingsStore& store() {
  return engine::userSettings();
}

std::shared_ptr<engine::Sprite> frameSprite(const std::string& frame) {
  return engine::Sprite::createWithSpriteFrameName(frame);
}

std::string digitFrame(int d) {
  char name[32];
  std::snprintf(name, sizeof name, "bonus_count_%d.png", d);
  return name;
}

float savedExp() {
  return SavedValues::exp(store().getFloat(SaveKeys::kExp));
}

}  // namespace

std::shared_ptr<engine::Scene> BonusScene::scene() {
  auto scene = engine::Scene::create();
  scene->addChild(create());
  return scene;
}

std::shared_ptr<BonusScene> BonusScene::create() {
  auto layer = std::make_shared<BonusScene>();
  layer->init();
  return layer;
}

BonusScene::BonusScene() = default;

void BonusScene::init() {
  const float W = GameManager::width();
  const float H = GameManager::height();
  const Vec2 C = GameManager::center();

  observe(Notifications::kEndBonusPrey, [this](const auto&) { observerEndBonusPrey(); });
  // These two names are the ones showMovieAdPop gives the popup, so its answers come back to this
  // scene.
  observe(Notifications::kMovieAdEnabledToSubLayer, [this](const auto&) { movieEnabled(); });
  observe(Notifications::kCloseMovieAdPop, [this](const auto&) { closeMovieAdPop(); });
  stageNo_ = SavedValues::stage(store().getInt(SaveKeys::kStage));
  stageTable_ = Tables::loadStageTable();
  const engine::PlistValue& bonus = Tables::bonusRecord(stageTable_);

  background_ = BackgroundLayer::create();
  addChild(background_, 0);
  background_->changeBackground(Tables::textOf(bonus, "Background"));

  // The limit belongs to the saved stage, while background, music and gain come from the bonus
  // record. It is read once and stays fixed for the round.
  maxExp_ = Tables::intOf(Tables::stageRecord(stageTable_, stageNo_), "Exp");

  foodContainer_ = engine::Layer::create();
  for (int i = 0; i < FoodLayer::kSlots; ++i) {
    auto slot = FoodLayer::create();
    foodContainer_->addChild(slot, 0, kFoodTag + i);
    slot->active(i, true);
  }
  addChild(foodContainer_, 1);

  character_ = CharacterLayer::create();
  addChild(character_, 2);
  character_->active(true);

  const Vec2 barAt{C.x - 240, H - 90};
  expBar_ = ExpGauge::add(*this, barAt, 3);
  expFrame_ = frameSprite("main_ui_EXP.png");
  expFrame_->setPosition(barAt);
  addChild(expFrame_, 3);
  expLabel_ = engine::Label::create("1000/1000", GameManager::font(), 22);
  expLabel_->setColor(engine::Color3B::white());
  Popup::outlined(*expLabel_);
  expLabel_->setPosition(barAt.x, H - 134);
  addChild(expLabel_, 3);

  auto countFrame = frameSprite("bonus_count_frame.png");
  countFrame->setPosition(C.x - 170, H - 210);
  addChild(countFrame, 4);
  const float digitsY = countFrame->getPosition().y - 1;
  // All ten digits of each place lie on top of each other, hidden. The tag is the base plus the
  // digit, so showCount can pick one without keeping pointers.
  for (int d = 0; d <= 9; ++d) {
    auto tens = frameSprite(digitFrame(d));
    tens->setPosition(C.x - 185, digitsY);
    tens->setVisible(false);
    addChild(tens, 4, kTensTag + d);
    auto units = frameSprite(digitFrame(d));
    units->setPosition(C.x - 155, digitsY);
    units->setVisible(false);
    addChild(units, 4, kUnitsTag + d);
  }
  // The frame reads the whole time while the opening banner passes.
  showCount(kFeedingSeconds);

  startSprite_ = frameSprite("bonus_start.png");
  startSprite_->setPosition(-C.x, C.y);
  addChild(startSprite_, 4);
  endSprite_ = frameSprite("bonus_end.png");
  endSprite_->setPosition(W + C.x, C.y);
  addChild(endSprite_, 4);

  updateExp();
  updateAd();
}

void BonusScene::onEnterTransitionDidFinish() {
  Layer::onEnterTransitionDidFinish();
  const float W = GameManager::width();
  const Vec2 C = GameManager::center();
  using namespace engine;
  // The countdown and touches wait for the banner to leave: 2.0 + 0.5 + 2.0 = 4.5 seconds.
  startSprite_->runAction(sequence(moveTo(kBannerMove, C), delay(kBannerPause),
                                   moveTo(kBannerMove, {W + C.x, C.y}),
                                   call([this] { actionStart(); })));
}

FoodLayer* BonusScene::food(int slot) const {
  return foodContainer_->getChildByTag<FoodLayer>(kFoodTag + slot);
}

void BonusScene::actionStart() {
  const std::int64_t now = GameManager::now();
  // The deadline is a clock time, not a sum of frame times, so slow frames do not lengthen the
  // round.
  endTime_ = now + kFeedingSeconds;
  store().setDouble(SaveKeys::kBonusStartTime, static_cast<double>(now));
  (void)store().flush();
  scheduleUpdate();
  SoundManager::playMusic(Tables::textOf(Tables::bonusRecord(stageTable_), "Bgm"));
  registerTouchHandler(engine::TouchPriority::kScreen, true);
}

void BonusScene::update(float) {
  updateAd();
  updateExp();
  const std::int64_t remaining = endTime_ - GameManager::now();
  if (remaining < 1) actionEnd();
  // With a deadline of 1020, the clock at 1019 shows 1, and at 1020 the round ends showing 0. The
  // clamp covers a clock that jumps: past the deadline it still shows 0, and set back it shows no
  // more than 20.
  showCount(static_cast<int>(std::clamp<std::int64_t>(remaining, 0, kFeedingSeconds)));
}

void BonusScene::showCount(int remaining) {
  // Called every frame, but the sprites are touched only when the second changes. The initial -1
  // lets the first call through. 17 shows 1 and 7; 5 shows 0 and 5.
  if (remaining == shownCount_) return;
  shownCount_ = remaining;
  for (int d = 0; d <= 9; ++d) {
    getChildByTag(kTensTag + d)->setVisible(d == remaining / 10);
    getChildByTag(kUnitsTag + d)->setVisible(d == remaining % 10);
  }
}

int BonusScene::shownTens() const {
  for (int d = 0; d <= 9; ++d) {
    if (getChildByTag(kTensTag + d)->isVisible()) return d;
  }
  return -1;
}

int BonusScene::shownUnits() const {
  for (int d = 0; d <= 9; ++d) {
    if (getChildByTag(kUnitsTag + d)->isVisible()) return d;
  }
  return -1;
}

void BonusScene::updateAd() {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowRectangle(false);
  bridge->ShowNative(false);
}

void BonusScene::updateExp() {
  // Only the display is capped: a saved 130 with a limit of 100 reads "100/100" and the store
  // keeps its value. The label drops fractions, the bar keeps them.
  const float shown = std::min(savedExp(), static_cast<float>(maxExp_));
  char text[48];
  std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(shown), maxExp_);
  expLabel_->setString(text);
  expBar_->setPercentage(ExpGauge::percentFor(shown, static_cast<float>(maxExp_)));
}

// Full EXP makes taps do nothing. Otherwise the first slot in index order that accepts the point
// is eaten, provided the character agrees, and the break holds one tap to one food where several
// overlap. The character saves the gain as the bite starts, so the next tap is already checked
// against the new EXP.
bool BonusScene::onTouchBegan(const engine::Touch& touch) {
  if (savedExp() >= static_cast<float>(maxExp_)) return false;
  const Vec2 point = touch.location;
  for (int i = 0; i < FoodLayer::kSlots; ++i) {
    FoodLayer* slot = food(i);
    if (!slot->isPrey(point) || !character_->isPrey()) continue;
    // Raising the point by half the character's height sets a sprite placed by its centre level
    // with the food's lower edge: 300 with a height of 200 gives 400.
    const Vec2 bite = slot->getLowerPoint() + Vec2{0, character_->getHeiht() * 0.5f};
    const float gain = Tables::floatOf(Tables::bonusRecord(stageTable_), "Small");
    slot->prey(kPreyDelay);
    character_->prey(kPreyDelay, gain, bite, 0);
    break;
  }
  return false;
}

void BonusScene::observerEndBonusPrey() {
  if (savedExp() < static_cast<float>(maxExp_)) return;
  // Set before actionEnd, which returns at once if time ran out during this bite.
  // checkShowMovieAdPop runs after the end banner and still sees the flag, so no video is offered.
  isExpFull_ = true;
  actionEnd();
}

void BonusScene::actionEnd() {
  // The clock and a filling bite can both arrive here; a second pass would start the end banner
  // and its closing call again.
  if (ended_) return;
  ended_ = true;
  unscheduleUpdate();
  SoundManager::stopMusic();
  unregisterTouchHandler();
  const Vec2 C = GameManager::center();
  using namespace engine;
  endSprite_->runAction(sequence(moveTo(kBannerMove, C), delay(kBannerPause),
                                 moveTo(kBannerMove, {-C.x, C.y}),
                                 call([this] { checkShowMovieAdPop(); })));
}

void BonusScene::checkShowMovieAdPop() {
  const std::int64_t lastVideo = store().getInt(SaveKeys::kMovieAdTime02);
  // The offer needs EXP short of the limit and more than 14400 seconds, four hours, since the
  // stored time: exactly 14400 is not enough, 14401 is.
  if (!isExpFull_ && GameManager::now() - lastVideo > kVideoOfferAfter) {
    showMovieAdPop();
  } else {
    actionClose();
  }
}

void BonusScene::showMovieAdPop() {
  auto pop = MovieAdPop::create();
  pop->setEnabledNotification(Notifications::kMovieAdEnabledToSubLayer);
  pop->setCloseNotification(Notifications::kCloseMovieAdPop);
  addChild(pop, kPopupZ);
}

void BonusScene::movieEnabled() {
  // Only this notification restarts the four-hour wait. A popup closed without it leaves the
  // stored time alone, so the next round may offer again.
  store().setInt(SaveKeys::kMovieAdTime02, static_cast<int>(GameManager::now()));
  (void)store().flush();
}

void BonusScene::closeMovieAdPop() {
  actionClose();
}

void BonusScene::actionClose() {
  // A second pass would pop another scene from the director.
  if (closed_) return;
  closed_ = true;
  // Cleared and flushed before the post, so whoever handles kEndBonus already finds no bonus
  // pending.
  store().setBool(SaveKeys::kBonusPending, false);
  (void)store().flush();
  engine::Engine::current().notificationCenter().post(Notifications::kEndBonus);
  engine::Engine::current().director().popScene();
}
