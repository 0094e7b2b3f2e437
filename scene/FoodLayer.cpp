/*
 * Runs the life of one food slot: it decides when a food may appear, walks it in, lets it wander,
 * sends it off or has it eaten, and queues the next one. The per-frame update drives this, with
 * moveState_ telling it whether the sprite stands (0), walks (1) or leaves (2); actionMove puts it
 * back to 0 when a walk ends. The slots share foodLastBorn and lastRespawnAt in GameManager, which
 * space out their appearances and respawns. Call active first: it loads the saved times and
 * schedules update.
 */
#include "scene/FoodLayer.h"

#include <algorithm>
#include <cstdio>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/storage/UserSettings.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "scene/Wander.h"

namespace {
// Makes getFoodName pick the item_bonus pictures. It must differ from 0, which stands for an empty
// slot.
constexpr int kBonusFoodId = -1;

// Two pictures of 0.3 s make a loop of 0.6 s; MoveAnimation counts on this to end the steps and
// the move together.
engine::Animation walkAnimation(int itemId, unsigned loops) {
  engine::Animation a;
  auto& textures = engine::Engine::current().textureCache();
  for (int frame = 0; frame < 2; ++frame) {
    a.frames.push_back(
        engine::SpriteFrame::create(textures.addImage(FoodLayer::getFoodName(itemId, frame))));
  }
  a.delayPerFrame = FoodLayer::kFrameSeconds;
  a.loops = loops;
  return a;
}
}  // namespace

std::shared_ptr<FoodLayer> FoodLayer::create() {
  return std::make_shared<FoodLayer>();
}

FoodLayer::FoodLayer() {
  foodSprite_ = engine::Sprite::create();
  foodSprite_->setVisible(false);
  addChild(foodSprite_);
}

std::string FoodLayer::getFoodName(int itemId, int frame) {
  const char* suffix = frame == 0 ? "" : "_2";
  char buf[64];
  if (itemId == kBonusFoodId) {
    std::snprintf(buf, sizeof buf, "%sitem_bonus%s.png", "item/", suffix);
  } else {
    std::snprintf(buf, sizeof buf, "%sitem_%2.2d%s.png", "item/", itemId, suffix);
  }
  return buf;
}

std::string FoodLayer::respawnKey() const {
  return SaveKeys::numbered(
      isBonusSlot_ ? SaveKeys::kBonusFoodRespawnPrefix : SaveKeys::kFoodRespawnPrefix, slotNo_);
}

std::int64_t FoodLayer::longestRespawn() const {
  // A bonus food is due again the second after it was eaten.
  return isBonusSlot_ ? 0 : kLongestRespawn;
}

void FoodLayer::active(int slot, bool isBonus) {
  slotNo_ = slot;
  isBonusSlot_ = isBonus;
  auto& store = engine::userSettings();
  auto& gm = GameManager::sharedInstance();
  const std::int64_t now = GameManager::now();
  // No saved time holds a slot longer than play could: an appearance is never in the future.
  gm.foodLastBorn = SavedValues::timeAtMost(store, SaveKeys::kFoodLastBorn, now, 0);
  gm.lastRespawnAt = SavedValues::timeAtMost(store, SaveKeys::kLatestRespawn, now, kLongestRespawn);
  respawnAt_ = SavedValues::timeAtMost(store, respawnKey(), now, longestRespawn());
  scheduleUpdate();
}

// The two times in gm are shared, so the first slot to run corrects them for the rest. bornTime_
// matters as well: left in the future, it would keep now - bornTime_ under kLifeSeconds and the
// food would overstay.
void FoodLayer::keepTimesWithin(GameManager& gm, std::int64_t now) {
  // The clock went back while the scene ran: the times saved before are brought to the new clock
  // as they would be at the next start. The store is reached only then: this runs every frame
  // for every slot.
  bool changed = false;
  if (SavedValues::bringWithin(gm.foodLastBorn, now, 0)) {
    engine::userSettings().setDouble(SaveKeys::kFoodLastBorn, static_cast<double>(gm.foodLastBorn));
    changed = true;
  }
  if (SavedValues::bringWithin(gm.lastRespawnAt, now, kLongestRespawn)) {
    engine::userSettings().setDouble(SaveKeys::kLatestRespawn,
                                     static_cast<double>(gm.lastRespawnAt));
    changed = true;
  }
  if (SavedValues::bringWithin(respawnAt_, now, longestRespawn())) {
    engine::userSettings().setDouble(respawnKey(), static_cast<double>(respawnAt_));
    changed = true;
  }
  // Not saved: the life of the food on screen.
  SavedValues::bringWithin(bornTime_, now, 0);
  if (changed) (void)engine::userSettings().flush();
}

void FoodLayer::update(float) {
  auto& gm = GameManager::sharedInstance();
  const std::int64_t now = GameManager::now();
  keepTimesWithin(gm, now);
  // Worked on as a local copy and written back in step 3, so that a spawn granted in step 1 can
  // still be called off by a stage change in step 2.
  bool visible = foodSprite_->isVisible();
  bool spawn = false;

  // 1. An empty slot whose time has come.
  if (!visible && !isPreying_) {
    // A main-scene slot needs more than its own time: with foodLastBorn at 100, the next food may
    // come at 104. A replacement picked in step 2 skips both waits, because nextItem_ then differs
    // from itemId_.
    if (isBonusSlot_) {
      if (now > respawnAt_) spawn = visible = true;
    } else if (canSpawn && moveState_ == 0 && shownStage_ > 0 &&
               ((now > respawnAt_ && now > gm.foodLastBorn + kAppearanceSpacing) ||
                (nextItem_ > 0 && nextItem_ != itemId_))) {
      // Claimed before the food is even chosen, so that slots updated later in the same frame
      // already see it and hold back.
      gm.foodLastBorn = now;
      spawn = visible = true;
    }
  }

  // 2. A stage change resets the slot; otherwise the one-minute check of a main-scene food.
  if (shownStage_ != targetStage) {
    // Stopping the walk also drops its pending actionMove, which would otherwise act on the slot
    // after the reset.
    foodSprite_->stopAllActions();
    shownStage_ = targetStage;
    moveState_ = nextItem_ = itemId_ = 0;
    isPreying_ = false;
    canSpawn = true;
    visible = false;
  } else if (!isBonusSlot_ && visible && !spawn) {
    // A walking food is left alone until it stands. If BornFood returns the same id, the food
    // stays for another minute; a different id, or 0, sends it off.
    if (moveState_ == 0 && itemId_ > 0 && now - bornTime_ > kLifeSeconds) {
      nextItem_ = gm.BornFood(itemId_);
      if (nextItem_ == itemId_) {
        RecordBornTime();
      } else {
        WakeOutFood();
      }
    }
  }

  // 3.
  foodSprite_->setVisible(visible);

  // 4. A new food comes on screen.
  if (spawn && visible && moveState_ == 0) {
    const int old = itemId_;
    int next;
    if (isBonusSlot_) {
      next = kBonusFoodId;
    } else {
      next = nextItem_ > 0 ? nextItem_ : gm.BornFood(old);
    }
    // The pictures of the replaced food leave both caches, under the same names they were loaded
    // by. A food that comes back as itself keeps them.
    if (next != old && old != 0) {
      auto& engineRef = engine::Engine::current();
      for (int frame = 0; frame < 2; ++frame) {
        const std::string name = getFoodName(old, frame);
        engineRef.textureCache().removeTextureForKey(name);
        engineRef.spriteFrameCache().removeSpriteFrameByName(name);
      }
    }
    itemId_ = next;
    if (itemId_ != 0) {
      moveState_ = 0;
      isPreying_ = false;
      changeFood();
    } else {
      // Every food is at its cap: the slot stays empty (and tappable by nobody) until it is
      // next due.
      foodSprite_->setVisible(false);
    }
  }

  // 5. Idle food wanders now and then.
  if (moveState_ == 0 && !isPreying_ && foodSprite_->isVisible()) moveFood();
}

// Restarts the life of this food and the shared spacing too, so a food allowed to stay also delays
// the next appearance in other slots.
void FoodLayer::RecordBornTime() {
  const std::int64_t now = GameManager::now();
  bornTime_ = now;
  GameManager::sharedInstance().foodLastBorn = now;
  auto& store = engine::userSettings();
  store.setDouble(SaveKeys::kFoodLastBorn, static_cast<double>(now));
  (void)store.flush();
}

void FoodLayer::changeFood() {
  foodSprite_->stopAllActions();
  RecordBornTime();
  foodSprite_->setTexture(getFoodName(itemId_, 0));
  // In from the side of the target; the pictures face left, so one walking right is mirrored.
  const engine::Vec2 target = GameManager::randomPoint();
  const bool fromLeft = target.x < GameManager::center().x;
  foodSprite_->setPosition(offScreenX(fromLeft, foodSprite_->getContentSize().width), target.y);
  foodSprite_->setFlippedX(fromLeft);
  moveState_ = 1;
  MoveAnimation(target, kWalkLoops);
}

// Callers set the flip and moveState_ first, since actionMove reads moveState_ on arrival. The
// walk takes loops * 0.6 s: 4.8 s for kWalkLoops, 2.4 s for kWanderLoops.
void FoodLayer::MoveAnimation(engine::Vec2 point, int loops) {
  using namespace engine;
  foodSprite_->runAction(
      sequence(spawn(moveTo(loops * kFrameSeconds * 2, point),
                     animate(walkAnimation(itemId_, static_cast<unsigned>(loops)))),
               call([this] { actionMove(); })));
}

void FoodLayer::actionMove() {
  if (moveState_ == 2) {
    foodSprite_->stopAllActions();
    foodSprite_->setVisible(false);
    SetAliveTime(kRespawnAfterWalkOff);
  }
  moveState_ = 0;
}

void FoodLayer::moveFood() {
  // Drawn on each frame the food stands idle, so a main-scene food sets off almost at once, while
  // a bonus food waits 300 frames on average.
  const unsigned chance = isBonusSlot_ ? kWanderChanceBonus : kWanderChanceMain;
  if (engine::random32() % chance != 0) return;
  const WanderStep step = wanderStep(foodSprite_->getPosition(), foodSprite_->getContentSize());
  foodSprite_->setFlippedX(step.towardRight);  // the pictures face left
  moveState_ = 1;
  MoveAnimation(step.to, kWanderLoops);
}

void FoodLayer::WakeOutFood() {
  // Off by the nearer side, facing the way it walks.
  const engine::Vec2 p = foodSprite_->getPosition();
  const bool left = GameManager::center().x > p.x;
  foodSprite_->setFlippedX(!left);
  moveState_ = 2;
  MoveAnimation({offScreenX(left, foodSprite_->getContentSize().width), p.y}, kWalkLoops);
}

bool FoodLayer::isPrey(engine::Vec2 point) const {
  if (!foodSprite_->isVisible()) return false;
  return foodSprite_->getWorldBoundingBox().containsPoint(point);
}

engine::Vec2 FoodLayer::getLowerPoint() const {
  const engine::Vec2 p = foodSprite_->getPosition();
  return {p.x, p.y - foodSprite_->getContentSize().height * foodSprite_->getScaleY() * 0.5f};
}

// Leaves itemId_ and the sprite's position as they are, because the scene reads both after this
// call. isPreying_ keeps the slot closed until actionPrey has set the new time; respawnAt_ still
// holds the old one, which may have passed.
void FoodLayer::prey(float delay) {
  moveState_ = 0;
  isPreying_ = true;
  foodSprite_->stopAllActions();
  foodSprite_->setVisible(false);
  GameManager::sharedInstance().PreyFood(itemId_);
  scheduleOnce([this] { actionPrey(); }, delay, "FoodLayer.prey");
}

void FoodLayer::actionPrey() {
  if (isBonusSlot_) {
    const std::int64_t now = GameManager::now();
    respawnAt_ = now;
    auto& store = engine::userSettings();
    store.setDouble(respawnKey(), static_cast<double>(now));
    (void)store.flush();
  } else {
    SetAliveTime(kRespawnAfterEaten);
  }
  moveState_ = 0;
  isPreying_ = false;
}

// Queues respawns six seconds apart. With now at 100, a first food eaten gets 124; a second eaten
// at once would get 124 too, so it is moved to 130. When the latest respawn has already passed,
// the plain delay stands.
void FoodLayer::SetAliveTime(int seconds) {
  auto& gm = GameManager::sharedInstance();
  const std::int64_t now = GameManager::now();
  std::int64_t t = now + seconds;
  if (now < gm.lastRespawnAt && t < gm.lastRespawnAt + kRespawnSpacing) {
    t = gm.lastRespawnAt + kRespawnSpacing;
  }
  auto& store = engine::userSettings();
  store.setDouble(respawnKey(), static_cast<double>(t));
  if (!isBonusSlot_) respawnAt_ = t;
  gm.lastRespawnAt = t;
  store.setDouble(SaveKeys::kLatestRespawn, static_cast<double>(t));
  (void)store.flush();
}
