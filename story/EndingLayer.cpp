/*
 * Plays a narration over the main scene and, after an ending, leads to the start of a new life.
 * open picks the narration key and the pictures from the saved stage; when the narration closes,
 * observerCloseNarration either ends the intermission or goes on to the second picture and the
 * retry button. DoRetry rewrites the saved state and posts kStartReborn, and kFinishReborn then
 * hides the layer and announces the close. open and DoRetry both read the saved stage, so it must
 * not change between them.
 */
#include "story/EndingLayer.h"

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/StageReset.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/content/FileUtils.h"
#include "engine/storage/UserSettings.h"
#include "engine/touch/TouchDispatcher.h"
#include "ui/PellmarkButton.h"
#include "ui/Popup.h"

namespace {

constexpr int kLastStage = 12;

engine::SettingsStore& store() {
  return engine::userSettings();
}

engine::NotificationCenter& notifications() {
  return engine::Engine::current().notificationCenter();
}

// The format must take exactly one int: "Evolute_%d" with stage 3 gives "Evolute_3".
std::string stageText(const char* format, int stage) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, stage);
  return buf;
}

}  // namespace

std::shared_ptr<EndingLayer> EndingLayer::create() {
  auto layer = std::make_shared<EndingLayer>();
  layer->init();
  return layer;
}

EndingLayer::EndingLayer() = default;

void EndingLayer::init() {
  setVisible(false);
  endingTable_ = Tables::loadList("Lists/Endings.plist");
  const engine::Vec2 c = GameManager::center();

  firstPicture_ = engine::Sprite::create();
  firstPicture_->setPosition(c);
  addChild(firstPicture_);
  secondPicture_ = engine::Sprite::create();
  secondPicture_->setPosition(c);
  addChild(secondPicture_);
  narrationLayer_ = NarrationLayer::create();
  addChild(narrationLayer_);

  const engine::Vec2 retryAt{c.x, c.y - kRetryDrop};
  // The button is made without a caption; retryLabel_ lies at the same place as a separate node,
  // so the two must be shown and hidden together.
  auto retry = PellmarkButton::createButton(this, "btn_l_on.png", "btn_l_off.png", std::nullopt,
                                            retryAt, &EndingLayer::menuCallBack,
                                            GameManager::font(), 0, engine::Color3B::white());
  retry->setTag(kRetryTag);
  retryMenu_ = Popup::soloMenu(retry);
  retryMenu_->setVisible(false);
  addChild(retryMenu_);
  retryLabel_ =
      Popup::label("人生やり直し", kRetryCaptionSize, retryAt, GameManager::buttonColor());
  Popup::outlined(*retryLabel_);
  retryLabel_->setVisible(false);
  addChild(retryLabel_);

  observe(Notifications::kCloseNarration, [this](const auto&) { observerCloseNarration(); });
  observe(Notifications::kFinishReborn, [this](const auto&) { observerFinishReborn(); });
}

// The layer is reused, so what a former run changed is reset first, including the retry menu that
// DoRetry disabled.
void EndingLayer::open(bool isEnding) {
  isEnding_ = isEnding;
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
  tapCount_ = 0;
  hasSecondPicture_ = false;
  firstPicture_->setVisible(true);
  secondPicture_->setVisible(false);
  Popup::outlined(*retryLabel_);
  retryLabel_->setVisible(false);
  retryMenu_->setVisible(false);
  retryMenu_->setEnabled(true);

  const int stage = SavedValues::stage(store().getInt(SaveKeys::kStage));
  std::string narrationKey;
  if (!isEnding_) {
    // NarrationLayer looks for "Evolute" in the key to tell an intermission from an ending, so the
    // prefix must stay the same in both classes.
    narrationKey = stageText("Evolute_%d", stage);
    firstPicture_->setVisible(false);
  } else {
    std::string endingKey;
    if (stage == kLastStage) {
      // The last stage has two endings: the switch gives "12-1" while false and "12-2" while true.
      const bool second = store().getBool(SaveKeys::kEnding12Switch);
      endingKey = second ? "12-2" : "12-1";
      narrationKey = second ? "Ending_12-2" : "Ending_12-1";
    } else {
      endingKey = stageText("%d", stage);
      narrationKey = stageText("Ending_%d", stage);
    }
    const engine::PlistValue* found = endingTable_.find(endingKey);
    static const engine::PlistValue none;
    const engine::PlistValue& ending = found ? *found : none;
    Popup::showPicture(*firstPicture_, "ending_scene/" + Tables::textOf(ending, "Background1"));
    const std::string second = Tables::textOf(ending, "Background2");
    hasSecondPicture_ = !second.empty();
    if (hasSecondPicture_) {
      Popup::showPicture(*secondPicture_, "ending_scene/" + second);
    } else {
      // An earlier ending's second picture must never show through.
      secondPicture_->setTexture(engine::TexturePtr());
    }
  }

  // The layer must be visible before the narration starts, because observerCloseNarration ignores
  // a narration's end while it is hidden.
  setVisible(true);
  notifications().post(Notifications::kOpenNarration, narrationKey);
}

void EndingLayer::observerCloseNarration() {
  if (!isVisible()) return;  // a narration that is not ours
  if (!isEnding_) {
    setVisible(false);
    notifications().post(Notifications::kCloseIntermission);
    return;
  }
  // Touches are taken only once the narration is over, so a tap during it cannot bring up the
  // retry button early.
  registerTouchHandler(engine::TouchPriority::kScreen, true);
  if (hasSecondPicture_) {
    actionDirection();
  } else {
    actionEnd();
  }
}

// Showing the second picture counts as a tap itself: tapCount_ becomes 1, so the next touch makes
// it 2 and goes straight to actionEnd.
void EndingLayer::actionDirection() {
  ++tapCount_;
  secondPicture_->setVisible(true);
  using namespace engine;
  runAction(sequence(delay(kSecondPictureSeconds), call([this] { actionEnd(); })));
}

void EndingLayer::actionEnd() {
  retryLabel_->setVisible(true);
  retryMenu_->setVisible(true);
}

bool EndingLayer::onTouchBegan(const engine::Touch&) {
  // Drops the pending wait of actionDirection, which the touch cuts short.
  stopAllActions();
  ++tapCount_;
  if (tapCount_ == 1 && hasSecondPicture_) {
    actionDirection();
  } else {
    actionEnd();
  }
  return false;  // not claimed: the touch goes on to whoever else wants it
}

void EndingLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  if (sender.getTag() == kRetryTag) DoRetry();
}

void EndingLayer::DoRetry() {
  // One rebirth per ending, however often the button is pressed during the white-out.
  retryMenu_->setEnabled(false);
  // A later touch would call stopAllActions and could cancel the closing sequence that
  // observerFinishReborn runs on this layer.
  unregisterTouchHandler();

  auto& s = store();
  // Read before beginStage(1), so that the reached mark and the switch belong to the stage that
  // has just ended.
  const int stage = SavedValues::stage(s.getInt(SaveKeys::kStage));
  // BookLayer counts these same keys, so this mark is what gives the stage its page in the diary.
  s.setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage), true);
  if (stage == kLastStage) {
    // The next life that reaches the last stage sees the other ending.
    s.setBool(SaveKeys::kEnding12Switch, !s.getBool(SaveKeys::kEnding12Switch));
  }
  for (int n = 1; n <= SaveKeys::kStages; ++n) {
    s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, n), false);
  }
  s.setBool(SaveKeys::kExpDoubled, true);
  StageReset::beginStage(1);
  (void)s.flush();

  // Posted last, when the new state is already stored, so whatever the rebirth reads belongs to
  // the new life.
  notifications().post(Notifications::kStartReborn);
}

void EndingLayer::observerFinishReborn() {
  using namespace engine;
  // Hidden first, so that listeners to kCloseEnding find the layer already gone from view.
  runAction(sequence(hide(), call([this] { actionClose(); })));
}

void EndingLayer::actionClose() {
  notifications().post(Notifications::kCloseEnding);
}
