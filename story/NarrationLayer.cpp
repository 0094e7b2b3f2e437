/*
 * Scrolls a narration's text up the screen and reports when it is over. observerOpenNarration
 * looks up the text and music by key, sizes the label and starts the scroll. The end of the scroll
 * and the skip button both lead to actionClose, which for an ending fades the backdrop before
 * DoClose hides the layer and posts kCloseNarration. The two flags set from the key decide which
 * way the closing goes.
 */
#include "story/NarrationLayer.h"

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/content/FileUtils.h"
#include "ui/Popup.h"

namespace {

constexpr float kTextWidthShare = 0.8f;
constexpr float kBackdropSide = 256;
// Scaled by 10, the 256-unit square measures 2560 a side.
constexpr float kBackdropScale = 10;
constexpr float kSkipFromRight = 70;
constexpr float kSkipFromTop = 50;

}  // namespace

std::shared_ptr<NarrationLayer> NarrationLayer::create() {
  auto layer = std::make_shared<NarrationLayer>();
  layer->init();
  return layer;
}

NarrationLayer::NarrationLayer() : engine::LayerColor({0, 0, 0, 0}) {}

void NarrationLayer::init() {
  setVisible(false);
  narrationTable_ = Tables::loadList("Lists/Narrations.plist");
  const float W = GameManager::width();
  const float H = GameManager::height();

  backdrop_ = engine::LayerColor::create({0, 0, 0, kOpaqueBackdrop}, kBackdropSide, kBackdropSide);
  backdrop_->setScale(kBackdropScale);
  backdrop_->setPosition(GameManager::center());
  addChild(backdrop_);

  scrollLabel_ = Popup::boxLabel("テキストテキスト", kTextSize, {W * kTextWidthShare, 0},
                                 {GameManager::center().x, 0}, engine::Color3B::white());
  // Anchored at its top centre, the label hangs wholly below the screen when its y is 0.
  scrollLabel_->setAnchorPoint({0.5f, 1.0f});
  addChild(scrollLabel_);

  auto skip = Popup::frameButton(this, "skip.png", {W - kSkipFromRight, H - kSkipFromTop},
                                 &NarrationLayer::menuCallBack);
  skip->setTag(kSkipTag);
  skipMenu_ = Popup::soloMenu(skip);
  addChild(skipMenu_, 1);

  observe(Notifications::kOpenNarration, [this](const engine::NotificationObject& object) {
    // An object that holds no string is treated as an empty key.
    const auto* key = std::get_if<std::string>(&object);
    observerOpenNarration(key ? *key : std::string());
  });
}

void NarrationLayer::observerOpenNarration(const std::string& key) {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);

  isOpening_ = key == "Opening";
  // A key that is neither "Opening" nor contains "Evolute" runs as an ending: "Evolute_3" is an
  // intermission, "Ending_12-1" is not.
  isIntermission_ = key.find("Evolute") != std::string::npos;
  const bool isEnding = !isOpening_ && !isIntermission_;

  const engine::PlistValue* narration = narrationTable_.find(key);
  static const engine::PlistValue none;
  const engine::PlistValue& record = narration ? *narration : none;
  std::string text = Tables::textOf(record, "Text");
  if (!isOpening_) text = GameManager::RepraceCharacterName(text);

  // Measured with room to spare, then boxed to exactly its height, so that it starts just
  // below the screen and its last line leaves the top.
  const float width = scrollLabel_->getDimensions().width;
  // A scroll still running would go on moving the label and then close the new narration too
  // early.
  scrollLabel_->stopAllActions();
  scrollLabel_->setDimensions(width, kMeasureHeight);
  scrollLabel_->setString(text);
  scrollLabel_->setDimensions(width, 0);
  const float h = scrollLabel_->getContentSize().height;
  scrollLabel_->setDimensions(width, h);
  scrollLabel_->setPosition(scrollLabel_->getPosition().x, 0);

  const std::string bgm = Tables::textOf(record, "Bgm");
  if (!bgm.empty()) SoundManager::playMusic(bgm);

  skipMenu_->setVisible(!isEnding);
  backdrop_->stopAllActions();
  // Set at every opening, because an ending's fade leaves the backdrop transparent.
  backdrop_->setOpacity(isEnding ? kEndingBackdrop : kOpaqueBackdrop);

  using namespace engine;
  const float x = scrollLabel_->getPosition().x;
  // The top edge travels the screen's height plus the text's, so the last line just clears the
  // top. A screen of 1136 and a text of 800 make 1936 units in 30 seconds, about 65 a second; a
  // longer text moves faster.
  scrollLabel_->runAction(sequence(moveTo(kScrollSeconds, {x, GameManager::height() + h}),
                                   call([this] { actionClose(); })));
  setVisible(true);
}

void NarrationLayer::actionClose() {
  // After a skip the scroll is still under way, and its final call would close the narration a
  // second time.
  scrollLabel_->stopAllActions();
  SoundManager::stopMusic();
  if (isOpening_ || isIntermission_) {
    DoClose();
    return;
  }
  using namespace engine;
  // The layer stays up during the fade, so kCloseNarration follows an ending's text only after
  // these two seconds.
  backdrop_->runAction(sequence(fadeOut(kEndingFadeSeconds), call([this] { DoClose(); })));
}

void NarrationLayer::DoClose() {
  if (!isOpening_) backdrop_->stopAllActions();
  stopAllActions();
  setVisible(false);
  engine::Engine::current().notificationCenter().post(Notifications::kCloseNarration);
}

void NarrationLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  if (sender.getTag() == kSkipTag) actionClose();
}
