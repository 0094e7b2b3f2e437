#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/nodes/Node.h"

// Shared facts of the raising game: the current stage's food list and how many slots show each
// food, the eaten branch-food counters, the clock, the play-field metrics, fonts, colours and
// picture names, and whether a scene holds the stage music. Process-wide; never added to a scene.
class GameManager : public engine::Node {
 public:
  static GameManager& sharedInstance();
  // Drops the instance so the next use builds a fresh one; for tests that start a new "process".
  static void purgeSharedInstance();

  // Food list.
  void SetItems(const std::vector<int>& ids, const std::vector<int>& params);
  int BornFood(int oldId);
  void PreyFood(int id);
  int GetMaxPrey() const;
  void ResetPreyCount();
  const std::vector<int>& itemIds() const { return itemIds_; }
  const std::vector<int>& itemParams() const { return itemParams_; }
  const std::vector<int>& itemOnScreen() const { return itemOnScreen_; }
  int ordinaryCap() const { return ordinaryCap_; }

  // Music held by a scene.
  void SetBgmSuspended(bool suspended) { bgmSuspended_ = suspended; }
  bool IsBgmSuspended() const { return bgmSuspended_; }

  // Mirrors of the shared food times, loaded by the slots when they start.
  std::int64_t foodLastBorn = 0;
  std::int64_t lastRespawnAt = 0;

  // Clock, in whole seconds since 1970; 64 bits, so 2038 is a day like any other.
  static std::int64_t now();
  // The hour of the game's day clock, which runs on Japan time whatever the device's zone.
  static int hour();

  // Play-field metrics in design units.
  static float width();
  static float height();
  static engine::Vec2 center();
  static float marginLeft();
  static float marginRight();
  static engine::Vec2 randomPoint();

  // Fonts and colours.
  static const char* font() { return "fonts/HanaMinA.ttf"; }
  static engine::Color3B fontColor() { return engine::Color3B::white(); }
  static engine::Color3B menuFontColor() { return engine::Color3B::white(); }
  static engine::Color3B bigMenuFontColor() { return engine::Color3B::white(); }
  static engine::Color3B buttonColor() { return engine::Color3B::white(); }
  static engine::Color3B shopFontColor() { return {153, 76, 0}; }

  // Picture names.
  static std::string characterName(int character, int frame);
  static std::string preyImageName(int stage, int foodId, int variants);

  // Texts.
  static int pageToStory(int page);
  static std::string RepraceCharacterName(const std::string& text);

  // Constructed through sharedInstance(); public for std::make_shared.
  GameManager() = default;

 private:
  std::vector<int> itemIds_;
  std::vector<int> itemParams_;
  std::vector<int> itemOnScreen_;
  int ordinaryCap_ = 0;
  bool bgmSuspended_ = false;
};
