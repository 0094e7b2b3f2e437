#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/content/Plist.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"

// The raised creature: wanders the play field, runs to tapped food and eats it (adding the EXP),
// plays the EXP-up feeding, and walks to the centre before it evolves. It follows the stage in
// the saved state by itself, swapping in the new character when the stage changes.
class CharacterLayer : public engine::Layer {
 public:
  enum State { kIdle = 5, kWandering = 6, kEating = 7, kExpUp = 8, kEvolving = 9 };
  static constexpr int kEatingTag = 1000;

  static std::shared_ptr<CharacterLayer> create();
  CharacterLayer();

  void active(bool isBonus);
  void update(float dt) override;

  bool isPrey() const { return state_ == kIdle || state_ == kWandering; }
  float getHeiht() const;
  void prey(float moveTime, float gain, engine::Vec2 point, int itemId);
  void exp(int gain);
  void evolution();

  int characterId() const { return characterId_; }
  int state() const { return state_; }
  int stageNo() const { return stageNo_; }
  engine::Sprite* characterSprite() const { return characterSprite_.get(); }
  const std::vector<std::string>& textureNames() const { return textureNames_; }

 private:
  // Adds a feeding's EXP, doubled after a rebirth, and saves it.
  void addExp(float gain);
  void changeCharacter();
  void moveCharacter();
  void actionMove();
  void actionPrey();
  void actionFinishPrey();
  void actionExp();
  void actionEvolution();
  engine::ActionPtr getMoveAnimate(double delay, unsigned loops);
  engine::SpriteFramePtr frameOf(const std::string& name);
  void AddTexture(const std::string& name);
  void ReleaseTextureCache();

  int stageNo_ = -1;
  int state_ = kIdle;
  bool isBonusMode_ = false;
  int characterId_ = 0;
  std::vector<std::string> textureNames_;
  std::shared_ptr<engine::Sprite> characterSprite_;
  engine::PlistValue stageTable_;
};
