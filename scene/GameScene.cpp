#include "scene/GameScene.h"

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
#include "engine/base/MessageBox.h"
#include "engine/director/Director.h"
#include "engine/storage/UserSettings.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/touch/Touch.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/ExpGauge.h"
#include "scene/Reminders.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"
#include "ui/EndReviewPop.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

constexpr int kShareHiddenSeconds = 50;
constexpr int kShareShownSeconds = 10;
constexpr int kShareBlockedAfterBonus = 900;
constexpr float kAwakeAfter = 120;
constexpr float kAwakeFor = 30;
constexpr float kAwakeMultiplier = 1.5f;
constexpr int kRechargeSeconds = 3600;
// The furthest ahead a charge is ready in play: the third used right after the other two.
constexpr int kLongestRecharge = kRechargeSeconds * SaveKeys::kExpUpCharges;
// A bonus feeding starts now, never later.
constexpr int kBonusStartAhead = 0;
constexpr std::uint8_t kExpUpDimmed = 100;
constexpr engine::Color3B kPressedTint{120, 120, 120};
constexpr float kFoodMoveTime = 0.1f;
constexpr float kPreyDelay = 0.1f;
constexpr float kInterstitialDelay = 0.1f;
constexpr float kInterstitialAfterLastExpUp = 2.0f;
constexpr std::int64_t kPlacementCheckEvery = 59;  // seconds after the last check
constexpr float kBalanceAfterWall = 6.0f;
constexpr const char* kOfferWallPlacement = "NEWSボタン";

engine::SettingsStore& store() {
  return engine::userSettings();
}

std::shared_ptr<engine::Sprite> frameSprite(const std::string& frame) {
  return engine::Sprite::createWithSpriteFrameName(frame);
}

std::string printf1(const char* fmt, int v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

std::shared_ptr<engine::Scene> GameScene::scene() {
  auto scene = engine::Scene::create();
  scene->addChild(create());
  return scene;
}

std::shared_ptr<GameScene> GameScene::create() {
  auto layer = std::make_shared<GameScene>();
  layer->init();
  return layer;
}

GameScene::GameScene() = default;

void GameScene::init() {
  registerObservers();
  registerTouchHandler(engine::TouchPriority::kScreen, true);
  setBackKeyEnabled(true);

  stageNo_ = SavedValues::stage(store().getInt(SaveKeys::kStage));
  shareSwitchTime_ = GameManager::now() + kShareHiddenSeconds;

  const int builds = SavedValues::count(store().getInt(SaveKeys::kMainSceneCount)) + 1;
  store().setInt(SaveKeys::kMainSceneCount, builds);
  (void)store().flush();
  if (builds > 1) {
    // The music waits, paused, for the interstitial; the first frame without a popup brings
    // the stage track in.
    popupOpen_ = true;
    scheduleOnce([this] { showAdInter(); }, kInterstitialDelay, "showAdInter");
    CtrlBgm(kBgmPause);
  }

  stageTable_ = Tables::loadStageTable();
  stageTableLoaded_ = true;
  stageFacts_ = {};
  buildChildren();

  lastPlacementCheck_ = GameManager::now();
  RefreshPlacement();

  isEvolutionPending_ = isEvolution();
  updateExp();
  updateBackground();
  CtrlBgm(kBgmApplied);
  updateNotificationStart(true);
  SetupWhiteout();
}

std::shared_ptr<engine::Menu> GameScene::makeButton(const std::string& frame, int tag, Vec2 at) {
  auto pressed = frameSprite(frame);
  pressed->setColor(kPressedTint);
  auto item = engine::MenuItem::create(frameSprite(frame), pressed, this, &GameScene::menuCallBack);
  item->setTag(tag);
  item->setPosition(at);
  return engine::Menu::create(item);
}

void GameScene::buildChildren() {
  const float H = GameManager::height();
  const Vec2 C = GameManager::center();

  fadeSprite_ = frameSprite("fadein.png");
  fadeSprite_->setScale(10);
  fadeSprite_->setOpacity(0);
  fadeSprite_->setVisible(false);
  fadeSprite_->setPosition(C);
  addChild(fadeSprite_, 7);

  background_ = BackgroundLayer::create();
  addChild(background_, 0);

  foodContainer_ = engine::Layer::create();
  for (int i = 0; i < FoodLayer::kSlots; ++i) {
    auto slot = FoodLayer::create();
    foodContainer_->addChild(slot, 0, kFoodTag + i);
    slot->active(i, false);
  }
  addChild(foodContainer_, 1);

  character_ = CharacterLayer::create();
  addChild(character_, 2);
  character_->active(false);

  storyLayer_ = StoryLayer::create();
  addChild(storyLayer_, kPopupZ);
  evolutionLayer_ = EvolutionLayer::create();
  addChild(evolutionLayer_, kPopupZ);
  selectLayer_ = SelectLayer::create();
  addChild(selectLayer_, kPopupZ);
  endingLayer_ = EndingLayer::create();
  addChild(endingLayer_, kPopupZ);
  // The side screens in their stacking order: menu, share, review, diary, help, shop, limited
  // shop.
  menuLayer_ = MenuLayer::create();
  addChild(menuLayer_, kPopupZ);
  shareLayer_ = ShareLayer::create();
  addChild(shareLayer_, kPopupZ);
  reviewLayer_ = ReviewLayer::create();
  addChild(reviewLayer_, kPopupZ);
  bookLayer_ = BookLayer::create();
  addChild(bookLayer_, kPopupZ);
  helpLayer_ = HelpLayer::create();
  addChild(helpLayer_, kPopupZ);
  buildShopAndVideo();
  hiddenShopLayer_ = HiddenShopLayer::create();
  addChild(hiddenShopLayer_, kPopupZ);

  const Vec2 barAt{C.x - 240, H - 90};
  expBar_ = ExpGauge::add(*this, barAt, 3);
  expFrame_ = frameSprite("main_ui_EXP.png");
  expFrame_->setPosition(barAt);
  addChild(expFrame_, 4);
  expFrameAwake_ = frameSprite("main_ui_EXP_3.png");
  expFrameAwake_->setPosition(barAt);
  addChild(expFrameAwake_, 4);
  expLabel_ = engine::Label::create("1000/1000", GameManager::font(), 22);
  expLabel_->setColor(engine::Color3B::white());
  Popup::outlined(*expLabel_);
  expLabel_->setPosition(barAt.x, H - 134);
  addChild(expLabel_, 5);

  const Vec2 expUpAt{C.x - 240, 200};
  expUpMenu_ = makeButton("main_ui_EXP_up.png", kExpUp, expUpAt);
  addChild(expUpMenu_, 6);
  for (int k = 0; k < SaveKeys::kExpUpCharges; ++k) {
    auto mark = frameSprite(printf1("main_ui_EXP_up_%d.png", k + 1));
    mark->setPosition(expUpAt);
    mark->setVisible(false);
    addChild(mark, 6, kChargeMarkTag + k);
    chargeMarks_[static_cast<std::size_t>(k)] = mark;
  }
  recoveryLabel_ = engine::Label::create("", GameManager::font(), 23);
  recoveryLabel_->setColor({255, 255, 0});
  Popup::outlined(*recoveryLabel_);
  recoveryLabel_->setPosition(expUpAt.x + 10, 130);
  addChild(recoveryLabel_, 6);

  menuButton_ = makeButton("main_ui_menu.png", kMenu, {C.x - 80, 200});
  addChild(menuButton_, 6);
  shopButton_ = makeButton("main_ui_shop.png", kShop, {C.x + 80, 200});
  addChild(shopButton_, 6);
  offerWallButton_ = makeButton("btn_trigger.png", kOfferWall, {C.x + 240, H - 105});
  offerWallButton_->setVisible(false);
  addChild(offerWallButton_, 6);

  shareGroup_ = engine::Layer::create();
  shareGroup_->setVisible(false);
  const Vec2 shareAt{C.x, H - 250};
  auto pulse = frameSprite("main_ui_share.png");
  pulse->setPosition(shareAt);
  using namespace engine;
  pulse->runAction(repeatForever(sequence(callWithTarget([](Node& n) {
                                            n.setScale(1.0f);
                                            n.setOpacity(255);
                                          }),
                                          spawn(fadeOut(1.0), scaleTo(1.0, 1.1f)))));
  shareGroup_->addChild(pulse);
  shareMenu_ = makeButton("main_ui_share.png", kShare, shareAt);
  shareGroup_->addChild(shareMenu_);
  for (int d = 0; d <= 9; ++d) {
    auto tens = frameSprite(printf1("bonus_count_%d.png", d));
    tens->setPosition(C.x - 70, shareAt.y + 20);
    tens->setVisible(false);
    shareGroup_->addChild(tens, 0, kShareTensTag + d);
    shareTens_[static_cast<std::size_t>(d)] = tens;
    auto units = frameSprite(printf1("bonus_count_%d.png", d));
    units->setPosition(C.x - 25, shareAt.y + 20);
    units->setVisible(false);
    shareGroup_->addChild(units, 0, kShareUnitsTag + d);
    shareUnits_[static_cast<std::size_t>(d)] = units;
  }
  addChild(shareGroup_, 8);
}

void GameScene::registerObservers() {
  auto on = [this](const char* name, void (GameScene::*handler)()) {
    observe(name, [this, handler](const engine::NotificationObject&) { (this->*handler)(); });
  };
  observe(Notifications::kEndPrey, [this](const auto&) { isEvolutionPending_ = isEvolution(); });
  observe(Notifications::kEndExpBig, [this](const auto&) {
    isEvolutionPending_ = isEvolution();
    if (!isEvolutionPending_) menuEnabled(true);
  });
  observe(Notifications::kEndEvolution, [this](const auto&) {
    character_->setVisible(false);
    for (int i = 0; i < FoodLayer::kSlots; ++i) food(i)->canSpawn = false;
    switch (nextMode_) {
      case 0:
        OpenEvolutionLayer(stageNo_ + 1);
        break;
      case 1:
        OpenEvolutionLayer(stageNo_ + GameManager::sharedInstance().GetMaxPrey());
        break;
      case 2:
        selectLayer_->open();
        break;
      default:
        endingLayer_->open(true);
        break;
    }
  });
  observe(Notifications::kCloseSelect, [this](const auto&) {
    OpenEvolutionLayer(SavedValues::stage(store().getInt(SaveKeys::kChosenAnswerStage)));
  });
  on(Notifications::kCloseEvolution, &GameScene::observerCloseEvolution);
  on(Notifications::kCloseEnding, &GameScene::observerCloseEvolution);
  observe(Notifications::kCloseStory, [this](const auto&) {
    foodContainer_->setVisible(true);
    character_->setVisible(true);
    closePopupAndEnable();
    if (!showAdInterWithEvo()) CtrlBgm(kBgmApplied);
  });
  observe(Notifications::kCloseBookWithEvo, [this](const auto&) {
    closePopupAndEnable();
    if (!showAdInterWithEvo()) CtrlBgm(kBgmApplied);
  });
  for (const char* counted : {Notifications::kCloseMenu, Notifications::kCloseBook,
                              Notifications::kCloseHelp, Notifications::kCloseHiddenShop}) {
    observe(counted, [this](const auto&) {
      ++interstitialCount_;
      closePopupAndEnable();
    });
  }
  for (const char* plain : {Notifications::kCloseShare, Notifications::kCloseReview,
                            Notifications::kCloseEndReview, Notifications::kCloseShop}) {
    observe(plain, [this](const auto&) { closePopupAndEnable(); });
  }
  // Whoever opens these screens, the scene holds still under them until their close.
  for (const char* opening : {Notifications::kOpenReview, Notifications::kOpenHiddenShop}) {
    observe(opening, [this](const auto&) {
      screenHeld_ = true;
      popupOpen_ = true;
      menuEnabled(false);
    });
  }
  observe(Notifications::kOpenEndReview, [this](const auto&) {
    addChild(EndReviewPop::create(reviewLayer_->rewardedCoins()), EndReviewPop::kZOrder);
  });
  observe(Notifications::kEndBonus, [this](const auto&) {
    popupOpen_ = false;
    isEvolutionPending_ = isEvolution();
    if (!isEvolutionPending_) updateBackground();
    CtrlBgm(kBgmApplied);
  });
  on(Notifications::kCloseIntermission, &GameScene::StartStory);
  on(Notifications::kStartReborn, &GameScene::StartWhiteout);
  observe(Notifications::kEndShare, [this](const auto&) {
    // The finished share closes the window at once.
    shareSwitchTime_ = GameManager::now() + kShareHiddenSeconds;
    shareWindowShown_ = false;
  });
  on(Notifications::kRewordWallClosed, &GameScene::observePlacementClosed);
  registerShopAndVideoObservers();
}

void GameScene::holdForPopup() {
  screenHeld_ = true;
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  menuEnabled(false);
}

void GameScene::closePopupAndEnable() {
  screenHeld_ = false;
  popupOpen_ = false;
  menuEnabled(true);
}

void GameScene::observerCloseEvolution() {
  stageNo_ = SavedValues::stage(store().getInt(SaveKeys::kStage));
  updateBackground();
  CtrlBgm(kBgmApplied);
  foodContainer_->setVisible(true);
  character_->setVisible(true);
  closePopupAndEnable();
}

void GameScene::onEnterTransitionDidFinish() {
  Layer::onEnterTransitionDidFinish();
  scheduleUpdate();
  menuEnabled(true);
}

FoodLayer* GameScene::food(int slot) const {
  return foodContainer_->getChildByTag<FoodLayer>(kFoodTag + slot);
}

void GameScene::menuEnabled(bool enabled) {
  for (auto* menu : {expUpMenu_.get(), menuButton_.get(), shopButton_.get(), shareMenu_.get(),
                     offerWallButton_.get()}) {
    if (menu) menu->setEnabled(enabled);
  }
  if (movieAdButton_) movieAdButton_->setMenuEnabled(enabled);
  isMenuEnabled_ = enabled;
}

engine::Vec2 GameScene::buttonPosition(int tag) const {
  if (tag == kMovieButtonTag && movieAdButton_) return movieAdButton_->buttonPosition();
  for (auto* menu : {expUpMenu_.get(), menuButton_.get(), shopButton_.get(), shareMenu_.get(),
                     offerWallButton_.get()}) {
    if (!menu) continue;
    if (auto* item = menu->getChildByTag(tag)) {
      const engine::Rect box = item->getWorldBoundingBox();
      return {box.midX(), box.midY()};
    }
  }
  return {};
}

// --- per frame ---

void GameScene::update(float dt) {
  awakeTimer_ += dt;
  updateAwakening();
  updateShare();
  updateExp();
  updateNotificationStart(false);
  if (popupOpen_) return;

  const std::string& storyKey = stageFacts().storyKey;
  const bool storyStarted = store().getBool(storyKey);
  if (storyStarted) {
    auto* bridge = AppBase::NativeBridge::sharedInstance();
    bridge->ShowBanner(true);
    bridge->ShowNative(true);
  }

  if (!storyStarted) {
    store().setBool(storyKey, true);
    (void)store().flush();
    popupOpen_ = true;
    menuEnabled(false);
    CtrlBgm(kBgmStop);
    // Later stages play their intermission first; "CLOSEINTERMISSION" then opens the story.
    if (stageNo_ == 1) {
      storyLayer_->open(1);
    } else {
      endingLayer_->open(false);
    }
  } else if (isEvolutionPending_) {
    isEvolutionPending_ = false;
    CtrlBgm(kBgmStop);
    popupOpen_ = true;
    menuEnabled(false);
    foodContainer_->setVisible(false);
    character_->evolution();
    auto* bridge = AppBase::NativeBridge::sharedInstance();
    bridge->ShowBanner(false);
    bridge->ShowNative(false);
    if (nextMode_ == 3) {
      using namespace engine;
      fadeSprite_->runAction(sequence(fadeOut(0), show(), fadeIn(1.5), delay(5.0), hide()));
    }
  } else if (store().getBool(SaveKeys::kBonusPending)) {
    startBonus();
  } else if (interstitialCount_ > 2) {
    interstitialCount_ = 0;
    popupOpen_ = true;
    CtrlBgm(kBgmPause);
    scheduleOnce([this] { showAdInter(); }, kInterstitialDelay, "showAdInter");
  }

  CtrlBgm(kBgmKeep);
  RefreshPlacement();
}

// --- EXP and timers ---

const GameScene::StageFacts& GameScene::stageFacts() const {
  if (stageFacts_.stage != stageNo_) {
    const engine::PlistValue& record = Tables::stageRecord(stageTable_, stageNo_);
    stageFacts_.stage = stageNo_;
    stageFacts_.maxExp = Tables::intOf(record, "Exp");
    stageFacts_.bgm = Tables::textOf(record, "Bgm");
    stageFacts_.storyKey = SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, stageNo_);
  }
  return stageFacts_;
}

int GameScene::getMaxExp() const {
  return stageFacts().maxExp;
}

bool GameScene::isEvolution() const {
  // A goal of 0 is a stage table gone since the start's check: never a goal reached.
  const int goal = getMaxExp();
  return goal > 0 && static_cast<int>(SavedValues::exp(store().getFloat(SaveKeys::kExp))) >= goal;
}

void GameScene::updateExp() {
  expFrame_->setVisible(!isAwake_);
  expFrameAwake_->setVisible(isAwake_);
  const int max = getMaxExp();
  float shown = SavedValues::exp(store().getFloat(SaveKeys::kExp));
  if (shown > static_cast<float>(max)) shown = static_cast<float>(max);
  if (static_cast<int>(shown) != expTextShown_ || max != expTextMax_) {
    expTextShown_ = static_cast<int>(shown);
    expTextMax_ = max;
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d", expTextShown_, max);
    if (expLabel_->getString() != text) expLabel_->setString(text);
  }
  expBar_->setPercentage(ExpGauge::percentFor(shown, static_cast<float>(max)));

  const std::int64_t now = GameManager::now();
  int ready = 0;
  std::int64_t wait = -1;
  static const std::array<std::string, SaveKeys::kExpUpCharges> readyKeys = [] {
    std::array<std::string, SaveKeys::kExpUpCharges> keys;
    for (int j = 0; j < SaveKeys::kExpUpCharges; ++j) {
      keys[static_cast<std::size_t>(j)] = SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j);
    }
    return keys;
  }();
  for (const std::string& key : readyKeys) {
    const std::int64_t at = SavedValues::timeAtMost(store(), key, now, kLongestRecharge);
    if (at < now) {
      ++ready;
    } else if (wait < 0 || at - now < wait) {
      wait = at - now;
    }
  }
  for (int k = 0; k < SaveKeys::kExpUpCharges; ++k) {
    if (auto& mark = chargeMarks_[static_cast<std::size_t>(k)]) mark->setVisible(k == ready - 1);
  }
  isExpUpReady_ = ready > 0;
  expUpMenu_->setOpacity(ready > 0 ? 255 : kExpUpDimmed);
  if (wait >= 1) {
    if (wait != countdownShown_) {
      countdownShown_ = wait;
      char countdown[64];
      std::snprintf(countdown, sizeof countdown, "%s%02d:%02d", "回復まで",
                    static_cast<int>(wait / 60), static_cast<int>(wait % 60));
      if (recoveryLabel_->getString() != countdown) recoveryLabel_->setString(countdown);
    }
    recoveryLabel_->setVisible(true);
  } else {
    recoveryLabel_->setVisible(false);
  }
}

void GameScene::updateAwakening() {
  if (!isAwake_ && awakeTimer_ > kAwakeAfter) {
    awakeTimer_ = 0;
    isAwake_ = true;
  } else if (isAwake_ && awakeTimer_ > kAwakeFor) {
    awakeTimer_ = 0;
    isAwake_ = false;
  }
}

void GameScene::updateShare() {
  const std::int64_t now = GameManager::now();
  // The clock went back while the scene ran: no phase lasts longer than it does in play.
  SavedValues::bringWithin(shareSwitchTime_, now,
                           shareWindowShown_ ? kShareShownSeconds : kShareHiddenSeconds);
  if (shareWindowShown_) {
    if (shareSwitchTime_ <= now) {
      shareSwitchTime_ = now + kShareHiddenSeconds;
      shareWindowShown_ = false;
    } else {
      const auto remaining = static_cast<int>(shareSwitchTime_ - now);
      if (remaining != shareSecondsShown_) {
        shareSecondsShown_ = remaining;
        for (std::size_t d = 0; d <= 9; ++d) {
          shareTens_[d]->setVisible(static_cast<int>(d) == remaining / 10);
          shareUnits_[d]->setVisible(static_cast<int>(d) == remaining % 10);
        }
      }
    }
  }
  if (!shareWindowShown_ && shareSwitchTime_ <= now) {
    shareSwitchTime_ = now + kShareShownSeconds;
    shareWindowShown_ = true;
  }
  const std::int64_t bonusStart =
      SavedValues::timeAtMost(store(), SaveKeys::kBonusStartTime, now, kBonusStartAhead);
  shareGroup_->setVisible(shareWindowShown_ && bonusStart + kShareBlockedAfterBonus < now);
}

void GameScene::updateNotificationStart(bool force) {
  Reminders::updateComeBack(force);
}

float GameScene::feedingGain(const char* field) const {
  const float gain = Tables::floatOf(Tables::stageRecord(stageTable_, stageNo_), field);
  return isAwake_ ? gain * kAwakeMultiplier : gain;
}

void GameScene::useExpUp() {
  if (!isExpUpReady_) return;
  menuEnabled(false);
  const std::int64_t now = GameManager::now();
  const std::int64_t last =
      SavedValues::timeAtMost(store(), SaveKeys::kExpUpLatest, now, kLongestRecharge);
  // Only a hostile latest time could queue a charge further ahead than play can.
  const std::int64_t next =
      std::min((now >= last ? now : last) + kRechargeSeconds, now + kLongestRecharge);
  int remaining = 0;
  bool used = false;
  for (int j = 0; j < SaveKeys::kExpUpCharges; ++j) {
    const std::string key = SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j);
    if (SavedValues::timeAtMost(store(), key, now, kLongestRecharge) >= now) continue;
    if (!used) {
      used = true;
      store().setDouble(key, static_cast<double>(next));
      store().setDouble(SaveKeys::kExpUpLatest, static_cast<double>(next));
      (void)store().flush();
    } else {
      ++remaining;
    }
  }
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kExpUp);
  Reminders::scheduleExpUpReady(next - now);
  character_->exp(static_cast<int>(feedingGain("Big")));
  if (remaining == 0) {
    scheduleOnce([this] { showAdInter(); }, kInterstitialAfterLastExpUp, "showAdInterAfterExpUp");
  }
}

// --- input and buttons ---

bool GameScene::onTouchBegan(const engine::Touch& touch) {
  if (!isMenuEnabled_) return false;
  const Vec2 point = touch.location;  // the scene fills the window: world is scene space
  if (isEvolution()) return false;
  for (int i = 0; i < FoodLayer::kSlots; ++i) {
    FoodLayer* slot = food(i);
    if (!slot->isPrey(point) || !character_->isPrey()) continue;
    slot->prey(kPreyDelay);
    const Vec2 bite = slot->getLowerPoint() + Vec2{0, character_->getHeiht() * 0.5f};
    character_->prey(kFoodMoveTime, feedingGain("Small"), bite, slot->itemId());
    break;
  }
  return false;  // never claimed: popups registered for touches still see it
}

void GameScene::onBackKey() {
  engine::messageBox("EXIT", "command");
}

void GameScene::onEscapeKey() {
  if (!popupOpen_) onBackKey();
}

void GameScene::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  switch (sender.getTag()) {
    case kExpUp:
      useExpUp();
      break;
    case kMenu:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kMenu);
      holdForPopup();
      menuLayer_->open();
      break;
    case kShop:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kShop);
      screenHeld_ = true;
      popupOpen_ = true;
      CtrlBgm(kBgmPause);
      menuEnabled(false);
      engine::Engine::current().notificationCenter().post(Notifications::kOpenShop);
      break;
    case kShare:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kShare);
      holdForPopup();
      shareLayer_->open(character_->characterId());
      break;
    case kOfferWall:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kOfferWall);
      menuEnabled(false);
      showOfferWall();
      break;
    default:
      break;
  }
}

void GameScene::CtrlBgm(int mode) {
  auto& gm = GameManager::sharedInstance();
  if (mode == kBgmStop) {
    gm.SetBgmSuspended(true);
    currentBgm_.clear();
    SoundManager::stopMusic();
    return;
  }
  if (mode == kBgmPause) {
    gm.SetBgmSuspended(true);
    SoundManager::pauseMusic();
    return;
  }
  if (!stageTableLoaded_) return;
  const std::string& name = stageFacts().bgm;
  const bool changed = name != currentBgm_;
  if (changed) currentBgm_ = name;
  if (popupOpen_ || !gm.IsBgmSuspended()) return;
  if (changed) {
    SoundManager::playMusic(name);
  } else {
    SoundManager::resumeMusic(name);
  }
  gm.SetBgmSuspended(false);
}

void GameScene::updateBackground() {
  const auto& record = Tables::stageRecord(stageTable_, stageNo_);
  background_->changeBackground(Tables::textOf(record, "Background"));

  std::vector<int> ids, params;
  std::array<int, 4> setAside{};  // by branch; 0 when none
  const engine::PlistValue* items = record.find("Items");
  if (items && items->isArray()) {
    for (const auto& item : items->asArray()) {
      const int id = Tables::intOf(item, "Item");
      const int p = Tables::intOf(item, "Param");
      if (p >= 1 && p <= 3 &&
          store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stageNo_ + p))) {
        setAside[static_cast<std::size_t>(p)] = id;
        continue;
      }
      ids.push_back(id);
      params.push_back(p);
    }
  }
  if (setAside[1] && setAside[2] && setAside[3]) {
    for (int p = 1; p <= 3; ++p) {
      ids.push_back(setAside[static_cast<std::size_t>(p)]);
      params.push_back(p);
    }
  }
  GameManager::sharedInstance().SetItems(ids, params);
  nextMode_ = Tables::intOf(record, "Next");
  for (int i = 0; i < FoodLayer::kSlots; ++i) food(i)->targetStage = stageNo_;
}

void GameScene::OpenEvolutionLayer(int stage) {
  const int character = Tables::intOf(Tables::stageRecord(stageTable_, stage), "Character");
  evolutionLayer_->open(stage, character, character_->characterId());
}

void GameScene::StartStory() {
  reviewLayer_->setCharacterId(character_->characterId());
  storyLayer_->open(stageNo_);
}

// --- rebirth white-out ---

void GameScene::SetupWhiteout() {
  whiteoutLayer_ = engine::LayerColor::create({255, 255, 255, 255}, 256, 256);
  whiteoutLayer_->setPosition(GameManager::center());
  whiteoutLayer_->setScale(10);
  whiteoutLayer_->setOpacity(0);
  whiteoutLayer_->setVisible(false);
  addChild(whiteoutLayer_, 10);
}

void GameScene::StartWhiteout() {
  using namespace engine;
  whiteoutLayer_->runAction(
      sequence(fadeOut(0), show(), fadeIn(1.5), call([this] { actionWhiteout(); })));
}

void GameScene::actionWhiteout() {
  engine::Engine::current().notificationCenter().post(Notifications::kFinishReborn);
  using namespace engine;
  whiteoutLayer_->runAction(sequence(delay(0.5), fadeOut(1.5)));
}

// --- advertising hooks ---

void GameScene::showAdInter() {
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  AppBase::NativeBridge::sharedInstance()->ShowInterstitial([self = weakSelf()] {
    // The music comes back through the per-frame step.
    if (auto scene = self.lock()) scene->popupOpen_ = scene->screenHeld_;
  });
}

bool GameScene::showAdInterWithEvo() {
  // None after the first stage's stories, nor between a bought bonus and its feeding.
  if (store().getBool(SaveKeys::kBonusPending) ||
      SavedValues::stage(store().getInt(SaveKeys::kStage)) <= 1) {
    CtrlBgm(kBgmApplied);
    return false;
  }
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  AppBase::NativeBridge::sharedInstance()->ShowInterstitial([self = weakSelf()] {
    if (auto scene = self.lock()) {
      scene->popupOpen_ = scene->screenHeld_;
      scene->CtrlBgm(kBgmApplied);
    }
  });
  return true;
}

void GameScene::showOfferWall() {
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
  offerWallButton_->setVisible(false);
  TapjoyCtrl::sharedInstance()->ShowLoadedPlacement(
      kOfferWallPlacement, this, [self = weakSelf()](bool) {
        // The button comes back once a later check has loaded the wall again.
        if (auto scene = self.lock()) {
          scene->lastPlacementCheck_ = GameManager::now();
          scene->closePopupAndEnable();
        }
      });
}

void GameScene::RefreshPlacement() {
  const std::int64_t now = GameManager::now();
  // A clock put back must not hold the checks off for longer than in play.
  SavedValues::bringWithin(lastPlacementCheck_, now, 0);
  if (lastPlacementCheck_ != 0 && now <= lastPlacementCheck_ + kPlacementCheckEvery) return;
  lastPlacementCheck_ = now;
  // The wall's rewards go to the coin server; without one the wall is not offered.
  if (!TapjoyCtrl::HasCoinServer()) {
    offerWallButton_->setVisible(false);
    return;
  }
  auto* tapjoy = TapjoyCtrl::sharedInstance();
  if (!tapjoy->CheckPlacementInvalidity(kOfferWallPlacement)) return;
  offerWallButton_->setVisible(false);
  tapjoy->LoadPlacement(kOfferWallPlacement, [self = weakSelf()](bool ready) {
    if (auto scene = self.lock()) scene->offerWallButton_->setVisible(ready);
  });
}

void GameScene::observePlacementClosed() {
  // Coins credited for offers done on the wall show in the game.
  scheduleOnce([] { TapjoyCtrl::sharedInstance()->QueryCurrency(); }, kBalanceAfterWall,
               "queryCurrency");
}

std::weak_ptr<GameScene> GameScene::weakSelf() {
  return std::static_pointer_cast<GameScene>(shared_from_this());
}
