/*
 * Moves one character sprite about, plays its eating, EXP and evolution sequences, and adds gained
 * EXP to the settings store. While active, update compares the saved stage with the one in use and
 * changes the character when they differ; otherwise an idle character may start to wander. The
 * methods prey, exp and evolution each stop the running actions, set the state and start a
 * sequence whose last call posts a notification. They use the stage and character that update read
 * last.
 */
#include "scene/CharacterLayer.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/UserSettings.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "scene/Wander.h"

namespace {
// One idle update in 50 starts a walk, so at 60 updates a second the pause averages a little under
// a second.
constexpr unsigned kWanderChance = 50;
constexpr double kWanderSeconds = 2.0;
constexpr double kWalkFrameSeconds = 0.3;
constexpr double kBiteWalkFrameSeconds = 0.2;
constexpr double kBiteWait = 0.1;
constexpr double kEatingSeconds = 1.4;
constexpr double kStandAfterEating = 0.1;
constexpr double kExpUpFirstFrames = 0.3;
constexpr double kExpUpSecondFrames = 0.5;
constexpr double kEvolutionWalkSeconds = 2.5;
constexpr double kEvolutionFrameSeconds = 0.5;

engine::NotificationCenter& notifications() {
  return engine::Engine::current().notificationCenter();
}
}  // namespace

std::shared_ptr<CharacterLayer> CharacterLayer::create() {
  return std::make_shared<CharacterLayer>();
}

CharacterLayer::CharacterLayer() : stageTable_(Tables::loadStageTable()) {
  characterSprite_ = engine::Sprite::create();
  addChild(characterSprite_);
}

// The sprite starts without a picture; update, scheduled here, gives it one.
void CharacterLayer::active(bool isBonus) {
  isBonusMode_ = isBonus;
  scheduleUpdate();
}

float CharacterLayer::getHeiht() const {
  return characterSprite_->getContentSize().height;
}

void CharacterLayer::update(float) {
  const int stage = SavedValues::stage(engine::userSettings().getInt(SaveKeys::kStage));
  if (stage != stageNo_) {
    // Must come before changeCharacter, which loads and lists the new pictures; the other way
    // round they would be dropped from the caches again.
    ReleaseTextureCache();
    stageNo_ = stage;
    // changeCharacter stops the running sequence together with the closing call that would have
    // reset the state, so it is reset here. Otherwise the new character might never wander.
    state_ = kIdle;
    changeCharacter();
  }
  if (state_ != kIdle) return;
  // actionPrey sets the state to idle before the eating picture appears, so the state alone would
  // let a walk begin in mid-meal. The tag holds it back until the whole sequence is over.
  if (characterSprite_->getActionByTag(kEatingTag)) return;
  moveCharacter();
}

engine::SpriteFramePtr CharacterLayer::frameOf(const std::string& name) {
  // Listing the name is what lets ReleaseTextureCache remove the picture later.
  AddTexture(name);
  return engine::SpriteFrame::create(engine::Engine::current().textureCache().addImage(name));
}

void CharacterLayer::changeCharacter() {
  characterSprite_->stopAllActions();
  characterId_ = Tables::intOf(Tables::stageRecord(stageTable_, stageNo_), "Character");
  characterSprite_->setSpriteFrame(frameOf(GameManager::characterName(characterId_, 0)));
  characterSprite_->setPosition(GameManager::randomPoint());
}

void CharacterLayer::moveCharacter() {
  if (engine::random32() % kWanderChance != 0) return;
  state_ = kWandering;
  // The character is never mirrored while wandering.
  const WanderStep step =
      wanderStep(characterSprite_->getPosition(), characterSprite_->getContentSize());
  using namespace engine;
  // The steps outlast the move: two frames of 0.3 seconds in 4 loops take 2.4 seconds against 2.0,
  // so the character treads on the spot briefly before actionMove makes it idle.
  characterSprite_->runAction(
      sequence(spawn(moveTo(kWanderSeconds, step.to), getMoveAnimate(kWalkFrameSeconds, 4)),
               call([this] { actionMove(); })));
}

void CharacterLayer::actionMove() {
  state_ = kIdle;
  characterSprite_->stopAllActions();
}

engine::ActionPtr CharacterLayer::getMoveAnimate(double delay, unsigned loops) {
  engine::Animation a;
  // Picture 0 comes last, so each walk ends in the standing pose.
  a.frames = {frameOf(GameManager::characterName(characterId_, 1)),
              frameOf(GameManager::characterName(characterId_, 0))};
  a.delayPerFrame = delay;
  a.loops = loops;
  return engine::animate(std::move(a));
}

// Saves the gain at once, then plays the bite. Stopping the running actions also drops the closing
// call of a bite still in progress: its EXP is already counted, but only the later bite posts its
// end.
void CharacterLayer::prey(float moveTime, float gain, engine::Vec2 point, int itemId) {
  characterSprite_->stopAllActions();
  state_ = kEating;
  addExp(gain);  // when the bite starts
  characterSprite_->setFlippedX(false);

  // Outside bonus mode this becomes the "Tap" value of the stage item whose "Item" equals itemId,
  // and stays 1 if none matches. Bonus mode ignores itemId and uses 0 for the picture name.
  int variants = 1;
  if (!isBonusMode_) {
    const engine::PlistValue* items = Tables::stageRecord(stageTable_, stageNo_).find("Items");
    if (items && items->isArray()) {
      for (const auto& item : items->asArray()) {
        if (Tables::intOf(item, "Item") == itemId) {
          variants = Tables::intOf(item, "Tap");
          break;
        }
      }
    }
  }
  const std::string eating =
      GameManager::preyImageName(stageNo_, isBonusMode_ ? 0 : itemId, variants);
  auto eatingFrame = frameOf(eating);
  auto standing = frameOf(GameManager::characterName(characterId_, 0));
  const float biteY = point.y;

  using namespace engine;
  // The eating picture is shown at the middle of the screen's width, at the height of the bite;
  // place(point) then returns the sprite to where it bit before it stands again. With a move of
  // 0.1 seconds the steps take 0.4, the wait 0.1, eating 1.4 and standing 0.1, so the end is
  // posted after about 2 seconds.
  characterSprite_->runAction(
      sequence(spawn(moveTo(moveTime, point), getMoveAnimate(kBiteWalkFrameSeconds, 1)),
               delay(kBiteWait), call([this] { actionPrey(); }),
               place({GameManager::width() * 0.5f, biteY}),
               animate({{eatingFrame}, kEatingSeconds, 1}), place(point),
               animate({{standing}, kStandAfterEating, 1}), call([this] { actionFinishPrey(); })),
      kEatingTag);
}

void CharacterLayer::addExp(float gain) {
  auto& store = engine::userSettings();
  // Losses double too: 8 saved and a gain of -5 gives 8 - 10, stored as 0. No upper limit is
  // applied here, so readers must compare with the stage's limit themselves.
  if (store.getBool(SaveKeys::kExpDoubled)) gain *= 2;
  // A negative food or feeding never takes the EXP below zero.
  store.setFloat(SaveKeys::kExp,
                 std::max(0.0f, SavedValues::exp(store.getFloat(SaveKeys::kExp)) + gain));
  (void)store.flush();
}

void CharacterLayer::actionPrey() {
  state_ = kIdle;
  const auto& record =
      isBonusMode_ ? Tables::bonusRecord(stageTable_) : Tables::stageRecord(stageTable_, stageNo_);
  SoundManager::playEffect(Tables::textOf(record, "Se"));
}

void CharacterLayer::actionFinishPrey() {
  // BonusScene waits for its own name and checks for full EXP only then, not when the bite starts.
  notifications().post(isBonusMode_ ? Notifications::kEndBonusPrey : Notifications::kEndPrey);
}

void CharacterLayer::exp(int gain) {
  characterSprite_->stopAllActions();
  state_ = kExpUp;
  // Goes through addExp, so the doubling applies here as well.
  addExp(static_cast<float>(gain));

  auto f0 = frameOf(GameManager::characterName(characterId_, 0));
  auto f2 = frameOf(GameManager::characterName(characterId_, 2));
  auto f3 = frameOf(GameManager::characterName(characterId_, 3));
  using namespace engine;
  // Two frames of 0.3 seconds and three of 0.5 make 2.1 seconds, ending on the standing picture.
  characterSprite_->runAction(
      sequence(call([] { SoundManager::playExpBig(); }), animate({{f2, f3}, kExpUpFirstFrames, 1}),
               call([] { SoundManager::playExpBig(); }),
               animate({{f2, f3, f0}, kExpUpSecondFrames, 1}), call([this] { actionExp(); })));
}

void CharacterLayer::actionExp() {
  state_ = kIdle;
  notifications().post(Notifications::kEndExpBig);
}

// Only walks the character to the centre; the new one appears when update finds a changed stage in
// the store. A change saved during the walk takes effect at once and stops the sequence, and
// kEndEvolution is then not posted.
void CharacterLayer::evolution() {
  characterSprite_->stopAllActions();
  state_ = kEvolving;
  characterSprite_->setFlippedX(false);
  using namespace engine;
  characterSprite_->runAction(sequence(spawn(moveTo(kEvolutionWalkSeconds, GameManager::center()),
                                             getMoveAnimate(kEvolutionFrameSeconds, 2)),
                                       call([this] { actionEvolution(); })));
}

void CharacterLayer::actionEvolution() {
  state_ = kIdle;
  notifications().post(Notifications::kEndEvolution);
}

void CharacterLayer::AddTexture(const std::string& name) {
  // Each walk asks for the same pictures again, so without this check the list would grow with
  // every walk.
  if (std::find(textureNames_.begin(), textureNames_.end(), name) == textureNames_.end()) {
    textureNames_.push_back(name);
  }
}

void CharacterLayer::ReleaseTextureCache() {
  auto& e = engine::Engine::current();
  for (const auto& name : textureNames_) {
    e.textureCache().removeTextureForKey(name);
    e.spriteFrameCache().removeSpriteFrameByName(name);
  }
  textureNames_.clear();
}
