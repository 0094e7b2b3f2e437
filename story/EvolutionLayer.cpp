/*
 * Plays the change from one character to the next and then shows a popup for the new stage. open()
 * does the bookkeeping first and then starts two timelines side by side: the flashes on the flash
 * layer and, on the layer itself, a chain of delays that leads through actionPreBefore(),
 * actionBefore() and actionEnd(). The popup is built once, and open() refills its character and
 * titles. Closing hides the layer and posts a notification, so whoever listens takes over from
 * there.
 */
#include "story/EvolutionLayer.h"

#include <string>
#include <vector>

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
#include "engine/storage/UserSettings.h"
#include "ui/Popup.h"
#include "ui/ShareRow.h"

namespace {

using engine::Vec2;

constexpr Vec2 kCloseOffset{270, 305};
constexpr Vec2 kPopupCharacterOffset{0, 60};
// Below the frame's top rim, which is drawn inside its picture.
constexpr Vec2 kTitleOffset{0, 262};
constexpr Vec2 kSubtitleOffset{0, 205};
// A little above the middle of the space under the character, leaving room for the share row.
constexpr Vec2 kMessageOffset{0, -138};
// Raised from the frame's bottom so the service names fit under the circles inside the border.
constexpr Vec2 kShareOffset{0, -242};
constexpr float kTitleSize = 40;
constexpr float kSubtitleSize = 32;
constexpr float kMessageSize = 25;
constexpr float kMessageBoxWidthShare = 0.8f;
constexpr float kMessageBoxHeight = 110;
// Waits before each of the four flashes, after the first wait.
constexpr double kFlashWaits[] = {0.3, 0.3, 0.2, 0.2};

engine::SettingsStore& store() {
  return engine::userSettings();
}

std::string shareText(const char* key) {
  // The word table is read afresh for every share.
  return Tables::textOf(Tables::loadWordTable(), key);
}

}  // namespace

// Construction and setup are two steps: the constructor leaves the node pointers null and init()
// fills them, so open() must only be called on a layer that came from here.
std::shared_ptr<EvolutionLayer> EvolutionLayer::create() {
  auto layer = std::make_shared<EvolutionLayer>();
  layer->init();
  return layer;
}

EvolutionLayer::EvolutionLayer() = default;

void EvolutionLayer::init() {
  setVisible(false);
  stageTable_ = Tables::loadStageTable();

  // Children are added from back to front: the flash layer lies behind both characters, and the
  // popup lies over all three. The two characters share the same centre, so swapping their
  // visibility looks like one turning into the other.
  flashLayer_ = engine::LayerColor::create({0, 0, 0, 255});
  flashLayer_->setPosition(0, 0);
  addChild(flashLayer_);

  beforeSprite_ = engine::Sprite::create();
  beforeSprite_->setPosition(GameManager::center());
  addChild(beforeSprite_);
  afterSprite_ = engine::Sprite::create();
  afterSprite_->setPosition(GameManager::center());
  addChild(afterSprite_);

  popupLayer_ = engine::LayerColor::create(Popup::kDimming);
  popupLayer_->setVisible(false);
  addChild(popupLayer_);
  buildPopup();
}

void EvolutionLayer::buildPopup() {
  const Vec2 c = GameManager::center();
  auto frame = Popup::frameAtCentre(Popup::kMediumFrame);
  popupLayer_->addChild(frame);
  const float frameWidth = frame->getContentSize().width;

  auto close =
      Popup::frameButton(this, Popup::kCloseFrame, c + kCloseOffset, &EvolutionLayer::menuCallBack);
  close->setTag(kCloseTag);
  closeMenu_ = Popup::soloMenu(close);
  popupLayer_->addChild(closeMenu_);

  popupCharacter_ = engine::Sprite::create();
  popupCharacter_->setScale(kPopupCharacterScale);
  popupCharacter_->setPosition(c + kPopupCharacterOffset);
  popupLayer_->addChild(popupCharacter_);

  // The title and the subtitle hold placeholders until open() fills them from the stage's record.
  titleLabel_ = Popup::label("", kTitleSize, c + kTitleOffset, GameManager::fontColor());
  popupLayer_->addChild(titleLabel_);
  subtitleLabel_ = Popup::label("１２３４５６７８９０", kSubtitleSize, c + kSubtitleOffset,
                                GameManager::fontColor());
  popupLayer_->addChild(subtitleLabel_);
  messageLabel_ = Popup::boxLabel(
      GameManager::RepraceCharacterName(Tables::textOf(Tables::loadWordTable(), "Evolution")),
      kMessageSize, {frameWidth * kMessageBoxWidthShare, kMessageBoxHeight}, c + kMessageOffset,
      GameManager::fontColor(), engine::TextHAlignment::Center, engine::TextVAlignment::Center);
  popupLayer_->addChild(messageLabel_);

  // The services the host offers, in a row centred under the message.
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  // The host is asked while the popup is built, so the row stays the same for the life of the
  // layer. With no service enabled the menu is still added, but empty.
  std::vector<std::shared_ptr<engine::MenuItem>> shares;
  if (bridge->IsTwitterEnabled()) {
    shares.push_back(
        Popup::pictureButton(this, "share/pb_twitter.png", {}, &EvolutionLayer::menuCallBack));
    shares.back()->setTag(kTwitterTag);
    ShareRow::addCaption(*shares.back(), ShareRow::Service::Twitter);
  }
  if (bridge->IsFacebookEnabled()) {
    shares.push_back(
        Popup::pictureButton(this, "share/pb_facebook.png", {}, &EvolutionLayer::menuCallBack));
    shares.back()->setTag(kFacebookTag);
    ShareRow::addCaption(*shares.back(), ShareRow::Service::Facebook);
  }
  // The row is centred by measuring it first and then placing each button by its middle. Two
  // buttons of width 100 with the gap of 30 make 230, so x starts 115 left of the centre and the
  // buttons land at -65 and +65.
  float rowWidth = 0;
  for (const auto& item : shares) rowWidth += item->getContentSize().width;
  // There is one gap fewer than there are buttons. The check for an empty list matters because
  // size() is unsigned, and 0 - 1 would wrap round to a huge width.
  if (!shares.empty()) rowWidth += kShareSpacing * static_cast<float>(shares.size() - 1);
  const Vec2 row = c + kShareOffset;
  float x = row.x - rowWidth * 0.5f;
  shareMenu_ = engine::Menu::create();
  for (const auto& item : shares) {
    const float w = item->getContentSize().width;
    item->setPosition(x + w * 0.5f, row.y);
    x += w + kShareSpacing;
    shareMenu_->addChild(item);
  }
  popupLayer_->addChild(shareMenu_);
}

// Can be called again at any moment: both timelines are stopped first, so that no callback of an
// earlier run reaches into the new one, and the visibility of each part is set back to the start
// of the effect.
void EvolutionLayer::open(int stage, int character, int previousCharacter) {
  stopAllActions();
  flashLayer_->stopAllActions();
  setVisible(true);
  flashLayer_->setVisible(false);
  popupLayer_->setVisible(false);

  Popup::showPicture(*beforeSprite_, GameManager::characterName(previousCharacter, 0));
  beforeSprite_->setVisible(true);
  Popup::showPicture(*afterSprite_, GameManager::characterName(character, 0));
  afterSprite_->setVisible(false);
  Popup::showPicture(*popupCharacter_, GameManager::characterName(character, 0));

  auto& s = store();
  // Marks the stage as reached, under the prefix from which SelectLayer reads its stamps. The
  // flush below writes it together with the new stage.
  s.setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage), true);

  const auto& record = Tables::stageRecord(stageTable_, stage);
  titleLabel_->setString(
      GameManager::RepraceCharacterName(Tables::textOf(record, "EvolutionTitle")));
  subtitleLabel_->setString(GameManager::RepraceCharacterName(Tables::textOf(record, "Title")));

  // Saved before the effect starts, so that an interruption now leaves the game in the new stage.
  StageReset::beginStage(stage);
  (void)s.flush();

  SoundManager::playEvolution();

  using namespace engine;
  // The first wait of 0.2 s, the waits of 1.0 s in total and four blinks of 0.5 s end 3.2 s after
  // opening. That must stay below kPreBeforeAt, or the blinks would still be switching the layer
  // when actionPreBefore() turns it on.
  std::vector<ActionPtr> flashes;
  flashes.push_back(delay(kFirstFlashWait));
  for (double wait : kFlashWaits) {
    flashes.push_back(delay(wait));
    flashes.push_back(blink(kBlinkSeconds, 1));
  }
  flashLayer_->runAction(sequence(std::move(flashes)));

  // The delays add up: the black stays on from 5 s, the characters swap at 6 s and the popup comes
  // at 8 s.
  runAction(sequence(delay(kPreBeforeAt), call([this] { actionPreBefore(); }),
                     delay(kBeforeAfterPreBefore), call([this] { actionBefore(); }),
                     delay(kEndAfterBefore), call([this] { actionEnd(); })));
}

// From here to actionEnd() the black is steady, so the swap happens against a plain backdrop.
void EvolutionLayer::actionPreBefore() {
  flashLayer_->setVisible(true);
}

void EvolutionLayer::actionBefore() {
  SoundManager::playEvolutionEnd();
  beforeSprite_->setVisible(false);
  afterSprite_->setVisible(true);
}

// The old character is not hidden here, because actionBefore() has already done so.
void EvolutionLayer::actionEnd() {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
  flashLayer_->setVisible(false);
  afterSprite_->setVisible(false);
  popupLayer_->setVisible(true);
}

void EvolutionLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  // The stage to share is read back from the save rather than remembered from open().
  const int stage = SavedValues::stage(store().getInt(SaveKeys::kStage));
  switch (sender.getTag()) {
    case kCloseTag: {
      using namespace engine;
      // Hidden first, so that the listener finds the screen already gone when the notification
      // arrives.
      runAction(sequence(hide(), call([this] { actionClose(); })));
      break;
    }
    case kTwitterTag:
      // The temporary string lives until the end of this statement, so its pointer is good for the
      // duration of the call only.
      bridge->ShareToTwitter(shareText("Twitter").c_str(), stage, true);
      break;
    case kFacebookTag:
      bridge->ShareToFacebook(shareText("Facebook").c_str(), stage, true);
      break;
    default:
      break;
  }
}

void EvolutionLayer::actionClose() {
  engine::Engine::current().notificationCenter().post(Notifications::kCloseEvolution);
}
