// The main scene built: its layers, gauges and buttons, the stage's background and foods, and
// the rebirth's white-out.
#include "scene/GameScene.h"

#include <cstdio>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/storage/UserSettings.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/ExpGauge.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

// As a tint this leaves 120/255, a little under half, of each colour channel, which makes the
// pressed copy of a button look dark.
constexpr engine::Color3B kPressedTint{120, 120, 120};

engine::SettingsStore& store() {
  return engine::userSettings();
}

std::shared_ptr<engine::Sprite> frameSprite(const std::string& frame) {
  return engine::Sprite::createWithSpriteFrameName(frame);
}

// The format must take exactly one int. Results longer than 63 characters are cut off by snprintf,
// so it suits short frame names like the ones built below.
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

// init runs once make_shared owns the layer, because weakSelf calls shared_from_this, which fails
// on an object that no shared_ptr holds yet.
std::shared_ptr<GameScene> GameScene::create() {
  auto layer = std::make_shared<GameScene>();
  layer->init();
  return layer;
}

GameScene::GameScene() = default;

// The order matters: stageNo_ and stageTable_ are set before updateBackground reads them, and
// buildChildren comes before the calls that touch the background, the food slots and the offer
// wall button.
void GameScene::init() {
  registerObservers();
  registerTouchHandler(engine::TouchPriority::kScreen, true);
  setBackKeyEnabled(true);

  stageNo_ = SavedValues::stage(store().getInt(SaveKeys::kStage));
  shareSwitchTime_ = GameManager::now() + kShareHiddenSeconds;

  // The count includes this build: a saved 0 gives 1 and no interstitial, a saved 1 gives 2 and
  // schedules one.
  const int builds = SavedValues::count(store().getInt(SaveKeys::kMainSceneCount)) + 1;
  store().setInt(SaveKeys::kMainSceneCount, builds);
  (void)store().flush();
  if (builds > 1) {
    // The music waits, paused, for the interstitial; the first frame without a popup brings
    // the stage track in.
    popupOpen_ = true;
    // popupOpen_ is already true during the 0.1 second wait, so the per-frame decision holds off
    // before the interstitial is up. The callback in showAdInter sets it back to screenHeld_.
    scheduleOnce([this] { showAdInter(); }, kInterstitialDelay, "showAdInter");
    CtrlBgm(kBgmPause);
  }

  stageTable_ = Tables::loadStageTable();
  stageTableLoaded_ = true;
  // Back to stage -1, so that facts taken from an earlier table are not reused with the one just
  // loaded.
  stageFacts_ = {};
  buildChildren();

  // With the check time set to now, the call below stops at its 59-second gate, and the wall is
  // loaded by a later call, from the 60th second on.
  lastPlacementCheck_ = GameManager::now();
  RefreshPlacement();

  isEvolutionPending_ = isEvolution();
  updateExp();
  updateBackground();
  CtrlBgm(kBgmApplied);
  updateNotificationStart(true);
  SetupWhiteout();
}

// Tag and position go on the item, not on the menu around it, which is why buttonPosition searches
// each menu's children and reads the item's world box.
std::shared_ptr<engine::Menu> GameScene::makeButton(const std::string& frame, int tag, Vec2 at) {
  auto pressed = frameSprite(frame);
  pressed->setColor(kPressedTint);
  auto item = engine::MenuItem::create(frameSprite(frame), pressed, this, &GameScene::menuCallBack);
  item->setTag(tag);
  item->setPosition(at);
  return engine::Menu::create(item);
}

// Z-orders from back to front: background 0, foods 1, character 2, EXP liquid 3, its frames 4, its
// label 5, buttons 6, fade sprite 7, share group 8, popups 9. SetupWhiteout adds its layer at 10,
// above them all.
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
    // Slot i gets tag 1000 + i, so the last is 1014. food() finds the slots by these tags.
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

  // Liquid and frames share one centre, since ExpGauge::percentFor counts on the frame's rims
  // hiding the liquid's bottom and top. Moving one without the other would show the wrong level.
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
  // Picture names count from 1 and tags from 0: k = 0 loads main_ui_EXP_up_1.png under tag 2000.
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
  // Stays hidden until RefreshPlacement's load reports that the wall is ready.
  offerWallButton_->setVisible(false);
  addChild(offerWallButton_, 6);

  shareGroup_ = engine::Layer::create();
  shareGroup_->setVisible(false);
  const Vec2 shareAt{C.x, H - 250};
  auto pulse = frameSprite("main_ui_share.png");
  pulse->setPosition(shareAt);
  using namespace engine;
  // Each one-second round ends at opacity 0 and scale 1.1. Without this reset the next round would
  // start from there and no pulse would be seen.
  pulse->runAction(repeatForever(sequence(callWithTarget([](Node& n) {
                                            n.setScale(1.0f);
                                            n.setOpacity(255);
                                          }),
                                          spawn(fadeOut(1.0), scaleTo(1.0, 1.1f)))));
  shareGroup_->addChild(pulse);
  shareMenu_ = makeButton("main_ui_share.png", kShare, shareAt);
  shareGroup_->addChild(shareMenu_);
  // Both places get all ten digits up front, hidden, so a number is shown by visibility alone: 37
  // needs shareTens_[3] and shareUnits_[7].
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

// Scheduling the update here, not in init, keeps the per-frame step from starting while the
// transition still runs.
void GameScene::onEnterTransitionDidFinish() {
  Layer::onEnterTransitionDidFinish();
  scheduleUpdate();
  menuEnabled(true);
}

// The slot must be 0 to 14, as no other tags are given out; updateBackground uses the result
// without a null check.
FoodLayer* GameScene::food(int slot) const {
  return foodContainer_->getChildByTag<FoodLayer>(kFoodTag + slot);
}

// The null checks allow a call before the buttons are built. The video button is handled apart
// because it is not a Menu.
void GameScene::menuEnabled(bool enabled) {
  for (auto* menu : {expUpMenu_.get(), menuButton_.get(), shopButton_.get(), shareMenu_.get(),
                     offerWallButton_.get()}) {
    if (menu) menu->setEnabled(enabled);
  }
  if (movieAdButton_) movieAdButton_->setMenuEnabled(enabled);
  isMenuEnabled_ = enabled;
}

// Gives the centre of the item's box in world coordinates, or (0, 0) when no button carries the
// tag.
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

// Applies the current stage's record: background, the foods on offer, the next mode, and the stage
// each slot should show. It needs to run again whenever stageNo_ changes.
void GameScene::updateBackground() {
  const auto& record = Tables::stageRecord(stageTable_, stageNo_);
  background_->changeBackground(Tables::textOf(record, "Background"));

  std::vector<int> ids, params;
  std::array<int, 4> setAside{};  // by branch; 0 when none
  const engine::PlistValue* items = record.find("Items");
  // Without an Items array both lists stay empty and are handed to SetItems that way.
  if (items && items->isArray()) {
    for (const auto& item : items->asArray()) {
      const int id = Tables::intOf(item, "Item");
      const int p = Tables::intOf(item, "Param");
      // Params 1 to 3 stand for branches leading to stage stageNo_ + p. A food whose branch was
      // already reached is held back, steering the player to a new one. At stage 10 with 11 and 13
      // reached, the foods with Param 1 and 3 are held back and Param 2 stays.
      if (p >= 1 && p <= 3 &&
          store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stageNo_ + p))) {
        setAside[static_cast<std::size_t>(p)] = id;
        continue;
      }
      ids.push_back(id);
      params.push_back(p);
    }
  }
  // Once all three branches have been reached, their foods return together, in branch order after
  // the others; otherwise the stage would offer no way on through them.
  if (setAside[1] && setAside[2] && setAside[3]) {
    for (int p = 1; p <= 3; ++p) {
      ids.push_back(setAside[static_cast<std::size_t>(p)]);
      params.push_back(p);
    }
  }
  // The lists run in parallel: params[i] belongs to ids[i], so every push above goes to both.
  GameManager::sharedInstance().SetItems(ids, params);
  nextMode_ = Tables::intOf(record, "Next");
  for (int i = 0; i < FoodLayer::kSlots; ++i) food(i)->targetStage = stageNo_;
}

void GameScene::SetupWhiteout() {
  // Scaled by ten, the 256-unit square becomes 2560 units wide and high.
  whiteoutLayer_ = engine::LayerColor::create({255, 255, 255, 255}, 256, 256);
  whiteoutLayer_->setPosition(GameManager::center());
  whiteoutLayer_->setScale(10);
  whiteoutLayer_->setOpacity(0);
  whiteoutLayer_->setVisible(false);
  addChild(whiteoutLayer_, 10);
}

void GameScene::StartWhiteout() {
  using namespace engine;
  // The zero-length fadeOut clears the opacity before show, so the layer cannot flash white at the
  // start. It then takes 1.5 seconds to turn fully white.
  whiteoutLayer_->runAction(
      sequence(fadeOut(0), show(), fadeIn(1.5), call([this] { actionWhiteout(); })));
}

void GameScene::actionWhiteout() {
  // Posted while the screen is fully white, so what observers change at once is hidden. The white
  // then holds for half a second and clears over 1.5.
  engine::Engine::current().notificationCenter().post(Notifications::kFinishReborn);
  using namespace engine;
  whiteoutLayer_->runAction(sequence(delay(0.5), fadeOut(1.5)));
}

// For callbacks that may fire after the scene is gone, such as those of adverts: they lock it
// first and do nothing if that fails, and they do not keep the scene alive.
std::weak_ptr<GameScene> GameScene::weakSelf() {
  return std::static_pointer_cast<GameScene>(shared_from_this());
}
