// What the main scene hears from its popups and side screens: their opening and closing, the
// evolution's and the story's steps, the bonus's end and the share's.
#include "scene/GameScene.h"

#include <memory>

#include "core/GameManager.h"
#include "core/LateFiles.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/Tables.h"
#include "engine/storage/UserSettings.h"
#include "ui/EndReviewPop.h"

namespace {

engine::SettingsStore& store() {
  return engine::userSettings();
}

}  // namespace

// Connects the notifications to the scene's state. Most handlers only set flags or close a popup;
// update then picks the next event from those flags on a later frame.
void GameScene::registerObservers() {
  // Adapts handlers that take no argument by dropping the notification's object.
  auto on = [this](const char* name, void (GameScene::*handler)()) {
    observe(name, [this, handler](const engine::NotificationObject&) { (this->*handler)(); });
  };
  observe(Notifications::kEndPrey, [this](const auto&) { isEvolutionPending_ = isEvolution(); });
  // With an evolution due the buttons stay off, so nothing can be opened before update starts it.
  observe(Notifications::kEndExpBig, [this](const auto&) {
    isEvolutionPending_ = isEvolution();
    if (!isEvolutionPending_) menuEnabled(true);
  });
  observe(Notifications::kEndEvolution, [this](const auto&) {
    character_->setVisible(false);
    for (int i = 0; i < FoodLayer::kSlots; ++i) food(i)->canSpawn = false;
    // The next stage's pictures (any stage, for an answer still to be chosen; the stage's own
    // ending): a page still receiving them waits here with the busy wheel.
    const int jump = nextMode_ == 1 ? GameManager::sharedInstance().GetMaxPrey() : 1;
    // From stage 4, mode 0 needs stage 5, and mode 1 with a GetMaxPrey of 3 needs stage 7. Mode 2
    // needs every stage from 1 to kStages, and the remaining mode needs stage 4 itself.
    const int needed = nextMode_ <= 1 ? stageNo_ + jump : stageNo_;
    const int first = nextMode_ == 2 ? 1 : needed;
    const int last = nextMode_ == 2 ? SaveKeys::kStages : needed;
    // The pictures may arrive after the scene is gone, so the callback holds it weakly and does
    // nothing if it cannot be locked.
    std::weak_ptr<GameScene> weak = std::static_pointer_cast<GameScene>(shared_from_this());
    // The jump is captured so that the stage opened is the one whose pictures were waited for,
    // even if GetMaxPrey has changed since.
    LateFiles::whenStagesNeeded(first, last, [weak, jump] {
      auto self = weak.lock();
      if (!self) return;
      switch (self->nextMode_) {
        case 0:
        case 1:
          self->OpenEvolutionLayer(self->stageNo_ + jump);
          break;
        case 2:
          self->selectLayer_->open();
          break;
        default:
          self->endingLayer_->open(true);
          break;
      }
    });
  });
  // The chosen stage comes from the save, not with the notification.
  observe(Notifications::kCloseSelect, [this](const auto&) {
    OpenEvolutionLayer(SavedValues::stage(store().getInt(SaveKeys::kChosenAnswerStage)));
  });
  on(Notifications::kCloseEvolution, &GameScene::observerCloseEvolution);
  on(Notifications::kCloseEnding, &GameScene::observerCloseEvolution);
  observe(Notifications::kCloseStory, [this](const auto&) {
    foodContainer_->setVisible(true);
    character_->setVisible(true);
    // The popup must be closed before CtrlBgm, which plays nothing while popupOpen_ is set. The
    // music starts here only if no interstitial was shown.
    closePopupAndEnable();
    if (!showAdInterWithEvo()) CtrlBgm(kBgmApplied);
  });
  observe(Notifications::kCloseBookWithEvo, [this](const auto&) {
    closePopupAndEnable();
    if (!showAdInterWithEvo()) CtrlBgm(kBgmApplied);
  });
  // These closings count towards the interstitial that update shows after the third. They leave
  // the music to update's own CtrlBgm call.
  for (const char* counted : {Notifications::kCloseMenu, Notifications::kCloseBook,
                              Notifications::kCloseHelp, Notifications::kCloseHiddenShop}) {
    observe(counted, [this](const auto&) {
      ++interstitialCount_;
      closePopupAndEnable();
    });
  }
  // These closings release the scene in the same way but do not count towards an interstitial.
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
  // The bonus may have reached the EXP goal, so the evolution is checked again before play goes
  // on. popupOpen_ is cleared first so that CtrlBgm can start the music.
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

// Holds the scene under a popup: no events, no music, no buttons. closePopupAndEnable is its
// counterpart.
void GameScene::holdForPopup() {
  screenHeld_ = true;
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  menuEnabled(false);
}

// Does not touch the music; a later CtrlBgm call resumes it now that popupOpen_ is false.
void GameScene::closePopupAndEnable() {
  screenHeld_ = false;
  popupOpen_ = false;
  menuEnabled(true);
}

// Ends both the evolution and the ending. The stage is read again from the save first, because the
// track and the story key are looked up by stageNo_.
void GameScene::observerCloseEvolution() {
  stageNo_ = SavedValues::stage(store().getInt(SaveKeys::kStage));
  updateBackground();
  // The popup still counts as open here, so this call plays nothing. The next update decides: a
  // stage whose story has not started opens that first, otherwise its music begins.
  CtrlBgm(kBgmApplied);
  foodContainer_->setVisible(true);
  character_->setVisible(true);
  closePopupAndEnable();
}

// Hands the layer the character of the stage to come, from its table row, together with the
// current one.
void GameScene::OpenEvolutionLayer(int stage) {
  const int character = Tables::intOf(Tables::stageRecord(stageTable_, stage), "Character");
  evolutionLayer_->open(stage, character, character_->characterId());
}

// The second half of a later stage's opening: update opened the intermission, and its closing
// leads here.
void GameScene::StartStory() {
  reviewLayer_->setCharacterId(character_->characterId());
  storyLayer_->open(stageNo_);
}
