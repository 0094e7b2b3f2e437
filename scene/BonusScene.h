#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/Plist.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "protocol/Earnings.h"
#include "scene/BackgroundLayer.h"
#include "scene/CharacterLayer.h"
#include "scene/FoodLayer.h"

// A bonus feeding: twenty seconds in which fifteen bonus foods walk about and every tap feeds
// the character. Pushed over the main scene; it ends by time or when the EXP is full, may offer
// a rewarded video, posts "ENDBONUS" and pops itself.
class BonusScene : public engine::Layer {
 public:
  static constexpr int kFeedingSeconds = 20;
  static constexpr std::int64_t kVideoOfferAfter = protocol::kMovieBonusGateSeconds;
  static constexpr double kBannerMove = 2.0;
  static constexpr double kBannerPause = 0.5;
  static constexpr int kFoodTag = FoodLayer::kFirstSlotTag;
  static constexpr int kTensTag = 2000;
  static constexpr int kUnitsTag = 3000;
  static constexpr int kPopupZ = 5;

  static std::shared_ptr<engine::Scene> scene();
  static std::shared_ptr<BonusScene> create();
  BonusScene();

  void onEnterTransitionDidFinish() override;
  void update(float dt) override;
  bool onTouchBegan(const engine::Touch& touch) override;

  void actionStart();
  void actionEnd();
  void actionClose();
  void updateExp();
  void updateAd();
  void checkShowMovieAdPop();
  void showMovieAdPop();

  // For tests and the shell.
  int maxExp() const { return maxExp_; }
  std::int64_t endTime() const { return endTime_; }
  bool isExpFull() const { return isExpFull_; }
  bool hasEnded() const { return ended_; }
  FoodLayer* food(int slot) const;
  CharacterLayer* character() const { return character_.get(); }
  engine::ProgressTimer* expBar() const { return expBar_.get(); }
  engine::Label* expLabel() const { return expLabel_.get(); }
  engine::Sprite* startSprite() const { return startSprite_.get(); }
  engine::Sprite* endSprite() const { return endSprite_.get(); }
  // The two digits the countdown shows, or -1 while a place shows none.
  int shownTens() const;
  int shownUnits() const;

 private:
  void init();
  void observerEndBonusPrey();
  void movieEnabled();
  void closeMovieAdPop();
  void showCount(int remaining);

  int stageNo_ = 0;
  int maxExp_ = 0;
  int shownCount_ = -1;  // the seconds the digits show
  std::int64_t endTime_ = 0;
  bool isExpFull_ = false;
  bool ended_ = false;
  bool closed_ = false;
  std::shared_ptr<BackgroundLayer> background_;
  std::shared_ptr<engine::Layer> foodContainer_;
  std::shared_ptr<CharacterLayer> character_;
  std::shared_ptr<engine::ProgressTimer> expBar_;
  std::shared_ptr<engine::Sprite> expFrame_;
  std::shared_ptr<engine::Label> expLabel_;
  std::shared_ptr<engine::Sprite> startSprite_;
  std::shared_ptr<engine::Sprite> endSprite_;
  engine::PlistValue stageTable_;
};
