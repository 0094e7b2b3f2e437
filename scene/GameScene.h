#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/SaveKeys.h"
#include "engine/content/Plist.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "scene/BackgroundLayer.h"
#include "scene/CharacterLayer.h"
#include "scene/FoodLayer.h"
#include "scene/MovieAdButton.h"
#include "shop/ShopLayer.h"
#include "story/BookLayer.h"
#include "story/EndingLayer.h"
#include "story/EvolutionLayer.h"
#include "story/SelectLayer.h"
#include "story/StoryLayer.h"
#include "ui/HelpLayer.h"
#include "ui/HiddenShopLayer.h"
#include "ui/MenuLayer.h"
#include "ui/ReviewLayer.h"
#include "ui/ShareLayer.h"

// The main raising screen: the character, fifteen food slots, the EXP gauge and the buttons.
// Once a frame it decides which of the stage's events is due (its story, the evolution, a
// pending bonus feeding, an interstitial) while nothing covers it.
class GameScene : public engine::Layer {
 public:
  // Item tags of the buttons.
  enum ButtonTag { kExpUp = 11, kMenu = 12, kShop = 13, kShare = 14, kOfferWall = 15 };
  static constexpr int kFoodTag = FoodLayer::kFirstSlotTag;
  static constexpr int kChargeMarkTag = 2000;
  static constexpr int kShareTensTag = 4000;
  static constexpr int kShareUnitsTag = 5000;
  static constexpr int kMovieButtonTag = 16;
  static constexpr int kPopupZ = 9;

  // Music control modes.
  enum BgmMode { kBgmKeep = 0, kBgmApplied = 1, kBgmStop = 2, kBgmPause = 3 };

  static std::shared_ptr<engine::Scene> scene();
  static std::shared_ptr<GameScene> create();
  GameScene();
  // Builds the scene; separate from the constructor because it hands out weak references.
  void init();

  void onEnterTransitionDidFinish() override;
  void update(float dt) override;
  bool onTouchBegan(const engine::Touch& touch) override;
  void onBackKey() override;
  // Escape with a popup open that has no close button to press leaves the game be.
  void onEscapeKey() override;

  void menuEnabled(bool enabled);
  void menuEnabledTrue() { menuEnabled(true); }
  void menuEnabledFalse() { menuEnabled(false); }
  void menuCallBack(engine::MenuItem& sender);
  void CtrlBgm(int mode);
  void updateBackground();
  void OpenEvolutionLayer(int stage);
  void StartStory();

  int getMaxExp() const;
  bool isEvolution() const;
  void updateExp();
  void updateAwakening();
  void updateShare();
  // Pushes the come-back reminder back (at most every three minutes unless forced).
  void updateNotificationStart(bool force);

  void SetupWhiteout();
  void StartWhiteout();
  void actionWhiteout();

  void showAdInter();
  // True when an interstitial is shown after a story or a diary with an evolution.
  bool showAdInterWithEvo();
  void showOfferWall();
  // Keeps the offer wall loaded and its button shown while it is ready.
  void RefreshPlacement();
  void observePlacementClosed();

  // The rewarded video from the main screen's button, and the reward once a video was watched.
  void showMovieAdPopfromButton();
  void closeMovieAdPop();
  void movieAdCompleted(const engine::NotificationObject& object);
  void showEndMoviePop();

  // For tests and the shell.
  int stageNo() const { return stageNo_; }
  bool popupOpen() const { return popupOpen_; }
  bool isMenuEnabled() const { return isMenuEnabled_; }
  bool isAwake() const { return isAwake_; }
  bool isEvolutionPending() const { return isEvolutionPending_; }
  bool shareWindowShown() const { return shareWindowShown_; }
  bool isExpUpReady() const { return isExpUpReady_; }
  int nextMode() const { return nextMode_; }
  float awakeTimer() const { return awakeTimer_; }
  int interstitialCount() const { return interstitialCount_; }
  std::int64_t lastPlacementCheck() const { return lastPlacementCheck_; }
  engine::Menu* offerWallButton() const { return offerWallButton_.get(); }
  const std::string& currentBgm() const { return currentBgm_; }
  CharacterLayer* character() const { return character_.get(); }
  FoodLayer* food(int slot) const;
  engine::Layer* foodContainer() const { return foodContainer_.get(); }
  engine::ProgressTimer* expBar() const { return expBar_.get(); }
  engine::Label* expLabel() const { return expLabel_.get(); }
  engine::Label* recoveryLabel() const { return recoveryLabel_.get(); }
  engine::Menu* expUpMenu() const { return expUpMenu_.get(); }
  engine::Layer* shareGroup() const { return shareGroup_.get(); }
  engine::LayerColor* whiteoutLayer() const { return whiteoutLayer_.get(); }
  engine::Sprite* fadeSprite() const { return fadeSprite_.get(); }
  StoryLayer* storyLayer() const { return storyLayer_.get(); }
  EvolutionLayer* evolutionLayer() const { return evolutionLayer_.get(); }
  SelectLayer* selectLayer() const { return selectLayer_.get(); }
  EndingLayer* endingLayer() const { return endingLayer_.get(); }
  ReviewLayer* reviewLayer() const { return reviewLayer_.get(); }
  HiddenShopLayer* hiddenShopLayer() const { return hiddenShopLayer_.get(); }
  MenuLayer* menuLayer() const { return menuLayer_.get(); }
  ShareLayer* shareLayer() const { return shareLayer_.get(); }
  BookLayer* bookLayer() const { return bookLayer_.get(); }
  HelpLayer* helpLayer() const { return helpLayer_.get(); }
  ShopLayer* shopLayer() const { return shopLayer_.get(); }
  MovieAdButton* movieAdButton() const { return movieAdButton_.get(); }
  // Where a button sits, for taps in tests and demos.
  engine::Vec2 buttonPosition(int tag) const;

 private:
  void buildChildren();
  void registerObservers();
  std::shared_ptr<engine::Menu> makeButton(const std::string& frame, int tag, engine::Vec2 at);
  void useExpUp();
  // The stage record's "Small" or "Big", raised by half while awake.
  float feedingGain(const char* field) const;
  // A side screen opens over the scene: the per-frame decision, the music and the buttons wait.
  void holdForPopup();
  void closePopupAndEnable();
  void observerCloseEvolution();
  void buildShopAndVideo();
  void registerShopAndVideoObservers();
  void startBonus();
  std::weak_ptr<GameScene> weakSelf();

  // Timings more than one part of the scene keeps to.
  // The share button's hidden phase, from the scene's start and again after each share.
  static constexpr int kShareHiddenSeconds = 50;
  // From the reason for an interstitial to its showing.
  static constexpr float kInterstitialDelay = 0.1f;
  static constexpr int kRechargeSeconds = 3600;
  // The furthest ahead a charge is ready in play: the third used right after the other two.
  static constexpr int kLongestRecharge = kRechargeSeconds * SaveKeys::kExpUpCharges;

  int stageNo_ = 0;
  // A side screen (menu, share, review, diary, help, shops) holds the scene until its close; an
  // interstitial closing meanwhile must not let the per-frame decision run under it.
  bool screenHeld_ = false;
  int interstitialCount_ = 0;
  float awakeTimer_ = 0;
  std::int64_t shareSwitchTime_ = 0;
  bool isAwake_ = false;
  bool shareWindowShown_ = false;
  bool isExpUpReady_ = false;
  bool isEvolutionPending_ = false;
  bool popupOpen_ = false;
  bool isMenuEnabled_ = false;
  int nextMode_ = 0;
  std::int64_t lastPlacementCheck_ = 0;
  std::string currentBgm_;
  bool stageTableLoaded_ = false;
  engine::PlistValue stageTable_;
  // What every frame reads of the current stage's record, looked up again only when the stage
  // changes: the table's texts would otherwise be found and parsed each frame.
  struct StageFacts {
    int stage = -1;
    int maxExp = 0;
    std::string bgm;
    std::string storyKey;
  };
  mutable StageFacts stageFacts_;
  const StageFacts& stageFacts() const;
  // The texts last written to the labels, from the numbers they were made of; -1 before any.
  int expTextShown_ = -1;
  int expTextMax_ = -1;
  std::int64_t countdownShown_ = -1;
  int shareSecondsShown_ = -1;

  std::shared_ptr<BackgroundLayer> background_;
  std::shared_ptr<engine::Layer> foodContainer_;
  std::shared_ptr<CharacterLayer> character_;
  std::shared_ptr<StoryLayer> storyLayer_;
  std::shared_ptr<EvolutionLayer> evolutionLayer_;
  std::shared_ptr<SelectLayer> selectLayer_;
  std::shared_ptr<EndingLayer> endingLayer_;
  std::shared_ptr<ReviewLayer> reviewLayer_;
  std::shared_ptr<HiddenShopLayer> hiddenShopLayer_;
  std::shared_ptr<MenuLayer> menuLayer_;
  std::shared_ptr<ShareLayer> shareLayer_;
  std::shared_ptr<BookLayer> bookLayer_;
  std::shared_ptr<HelpLayer> helpLayer_;
  std::shared_ptr<ShopLayer> shopLayer_;
  std::shared_ptr<MovieAdButton> movieAdButton_;
  std::shared_ptr<engine::ProgressTimer> expBar_;
  std::shared_ptr<engine::Sprite> expFrame_;
  std::shared_ptr<engine::Sprite> expFrameAwake_;
  std::shared_ptr<engine::Label> expLabel_;
  std::shared_ptr<engine::Label> recoveryLabel_;
  std::shared_ptr<engine::Menu> expUpMenu_;
  std::shared_ptr<engine::Menu> menuButton_;
  std::shared_ptr<engine::Menu> shopButton_;
  std::shared_ptr<engine::Menu> shareMenu_;
  std::shared_ptr<engine::Menu> offerWallButton_;
  std::shared_ptr<engine::Sprite> fadeSprite_;
  std::shared_ptr<engine::Layer> shareGroup_;
  std::array<std::shared_ptr<engine::Node>, SaveKeys::kExpUpCharges> chargeMarks_;
  std::array<std::shared_ptr<engine::Node>, 10> shareTens_;
  std::array<std::shared_ptr<engine::Node>, 10> shareUnits_;
  std::shared_ptr<engine::LayerColor> whiteoutLayer_;
};
