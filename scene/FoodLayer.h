#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"

class GameManager;

// One of the fifteen food slots of a feeding scene. A slot shows at most one food: it walks in
// from the side, wanders, is eaten when tapped, and comes back after its respawn time, which is
// saved so that it survives a restart. In the main scene a food that has been about for a minute
// may be swapped for another, which walks off first.
class FoodLayer : public engine::Layer {
 public:
  static constexpr int kSlots = 15;
  static constexpr int kFirstSlotTag = 1000;
  static constexpr int kLifeSeconds = 60;
  static constexpr int kRespawnAfterEaten = 24;
  static constexpr int kRespawnAfterWalkOff = 5;
  static constexpr int kRespawnSpacing = 6;
  static constexpr int kAppearanceSpacing = 3;
  // The furthest ahead a main-scene respawn is queued in play: eaten behind the fourteen others.
  static constexpr int kLongestRespawn = kRespawnAfterEaten + kRespawnSpacing * (kSlots - 1);
  static constexpr int kWalkLoops = 8;
  static constexpr int kWanderLoops = 4;
  static constexpr double kFrameSeconds = 0.3;
  static constexpr unsigned kWanderChanceMain = 2;
  static constexpr unsigned kWanderChanceBonus = 300;

  static std::shared_ptr<FoodLayer> create();
  FoodLayer();

  void active(int slot, bool isBonus);
  void update(float dt) override;

  bool isPrey(engine::Vec2 point) const;
  void prey(float delay);
  engine::Vec2 getLowerPoint() const;

  // Written by the owning scene.
  int targetStage = -1;
  bool canSpawn = false;

  int itemId() const { return itemId_; }
  int slotNo() const { return slotNo_; }
  int moveState() const { return moveState_; }
  int nextItem() const { return nextItem_; }
  int shownStage() const { return shownStage_; }
  bool isPreying() const { return isPreying_; }
  std::int64_t respawnAt() const { return respawnAt_; }
  std::int64_t bornTime() const { return bornTime_; }
  engine::Sprite* foodSprite() const { return foodSprite_.get(); }

  // The picture of a food: frame 0 is the still image and first walk frame, 1 the second.
  static std::string getFoodName(int itemId, int frame);

 private:
  void changeFood();
  void MoveAnimation(engine::Vec2 point, int loops);
  void actionMove();
  void moveFood();
  void WakeOutFood();
  void actionPrey();
  void SetAliveTime(int seconds);
  void RecordBornTime();
  void keepTimesWithin(GameManager& gm, std::int64_t now);
  std::int64_t longestRespawn() const;
  std::string respawnKey() const;

  int shownStage_ = -1;
  int slotNo_ = 0;
  bool isBonusSlot_ = false;
  bool isPreying_ = false;
  int itemId_ = 0;
  int moveState_ = 0;
  int nextItem_ = 0;
  std::int64_t bornTime_ = 0;
  std::int64_t respawnAt_ = 0;
  std::shared_ptr<engine::Sprite> foodSprite_;
};
