#include "app/TitleScene.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/LateFiles.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedStatePasses.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBox.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionScene.h"
#include "engine/media/SpriteSheet.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserSettings.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/BackgroundLayer.h"
#include "scene/GameScene.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"

namespace {

constexpr const char* kSheet = "image.plist";
constexpr const char* kBackground = "background/title.jpg";
constexpr const char* kTouchStartFrame = "touchstart.png";
constexpr const char* kAppLaunchPlacement = "AppLaunch2";
// 1 | 2 | 4 = 7. Masking with it turns a stored 8 into 0 and a stored 13 into 5, the narration and
// the help.
constexpr int kAllSteps = TitleScene::kNarrationBit | TitleScene::kNameBit | TitleScene::kHelpBit;

engine::SettingsStore& store() {
  return engine::userSettings();
}

// Shown once at start when the saved state cannot be written this run.
constexpr const char* kCannotSaveMessage =
    "セーブデータを保存できません。\n保存先に書き込めないため、このまま遊んでも記録は残りません。";

// Shown once when the save could not be read at start and was moved aside.
std::string damagedSaveMessage(std::size_t recovered) {
  constexpr const char* kKeptAside = "こわれたデータは別のファイルに\n残してあります。";
  if (recovered == 0) {
    return std::string(
               "セーブデータがこわれていて\n読み込めなかったため、\nはじめから始めます。\n") +
           kKeptAside;
  }
  return "セーブデータの一部が\nこわれていました。\n読み取れた " + std::to_string(recovered) +
         " 件の記録を\n引き継いで続けます。\n" + kKeptAside;
}

// The store reports its damage for as long as it lives; the player hears of it once.
std::optional<std::string> damagedSaveNews() {
  static std::filesystem::path told;
  const auto& moved = store().movedAside();
  if (!moved || moved->path == told) return std::nullopt;
  told = moved->path;
  engine::log(engine::LogLevel::Warning, "TitleScene",
              "the player is told the save was moved aside to " + moved->path.string());
  return damagedSaveMessage(moved->valuesRecovered);
}

// finishStep() and observerCloseInput() ignore the result and let the opening go on; initialize()
// turns a failure into an alert for the player.
bool flushStore() {
  if (store().flush()) return true;
  engine::log(engine::LogLevel::Error, "TitleScene",
              "the saved state could not be written; it is kept and written at the next save");
  return false;
}

// Leaving out the object is how CloseNameLayer() reports an input dismissed without a name.
void post(const char* name, const engine::NotificationObject& object = {}) {
  engine::Engine::current().notificationCenter().post(name, object);
}

// Nothing but spaces (ASCII or the ideographic U+3000): no name a player could read.
bool isBlank(std::string_view text) {
  constexpr std::string_view kIdeographicSpace = "\u3000";
  while (!text.empty()) {
    if (text.front() == ' ' || text.front() == '\t') {
      text.remove_prefix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<engine::Scene> TitleScene::scene() {
  auto scene = engine::Scene::create();
  scene->addChild(create());
  return scene;
}

// build() runs once a shared_ptr owns the layer: shared_from_this(), which the later steps use,
// does not work inside a constructor.
std::shared_ptr<TitleScene> TitleScene::create() {
  auto layer = std::make_shared<TitleScene>();
  layer->build();
  return layer;
}

TitleScene::TitleScene() = default;

void TitleScene::build() {
  observe(Notifications::kGameStart,
          [this](const engine::NotificationObject&) { observerAppStart(); });
  observe(Notifications::kCloseNarration,
          [this](const engine::NotificationObject&) { observerCloseNarration(); });
  observe(Notifications::kCloseInputName, [this](const engine::NotificationObject& object) {
    const auto* name = std::get_if<std::string>(&object);
    observerCloseInput(name ? std::optional<std::string>(*name) : std::nullopt);
  });
  observe(Notifications::kCloseHelp,
          [this](const engine::NotificationObject&) { observerCloseHelp(); });

  openingFlags_ = 0;
  isStarting_ = false;
  setBackKeyEnabled(true);

  initialize();

  auto background = engine::Sprite::create(kBackground);
  const engine::Size picture = background->getContentSize();
  if (picture.width > 0 && picture.height > 0) {
    // Covers the screen whatever its shape; the picture's middle stays in the middle.
    background->setScale(BackgroundLayer::coverScale(picture));
  }
  background->setPosition(GameManager::center());
  addChild(background);

  narrationLayer_ = NarrationLayer::create();
  addChild(narrationLayer_);
  helpLayer_ = HelpLayer::create();
  addChild(helpLayer_);
}

void TitleScene::initialize() {
  using namespace SaveKeys;
  if (SavedStatePasses::runFirstRunPass()) {
    TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kFirstLaunch);
    openingFlags_ = kOpeningFlagsDefault;
  } else {
    // Only the three step bits mean anything; other bits would leave no step to show and no
    // way past the title.
    openingFlags_ = store().getInt(kOpeningFlags, kOpeningFlagsDefault) & kAllSteps;
    if (store().getString(kCharacterName).empty() && (openingFlags_ & kNameBit) == 0) {
      // No name yet: ask for one again, and show the help after it.
      openingFlags_ |= kNameBit | kHelpBit;
      store().setInt(kOpeningFlags, openingFlags_);
    }
  }
  SavedStatePasses::runUpdatePass();
  SoundManager::preload();
  auto& e = engine::Engine::current();
  engine::addSpriteFramesWithFile(engine::fileUtils(), kSheet, e.textureCache(),
                                  e.spriteFrameCache());
  AppBase::NativeBridge::sharedInstance()->CreateAds();
  if (openingFlags_ == 0) {
    TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kLaunch);
  }
  // One alert: a second one would take the first one's place.
  std::string news = damagedSaveNews().value_or("");
  if (!flushStore() || !store().canSave()) {
    news += (news.empty() ? "" : "\n\n") + std::string(kCannotSaveMessage);
  }
  if (!news.empty()) {
    AppBase::NativeBridge::sharedInstance()->ShowNotifyAlert("", news.c_str(), {});
  }
}

void TitleScene::onEnter() {
  engine::Layer::onEnter();
  registerTouchHandler(engine::TouchPriority::kScreen, true);
}

void TitleScene::onExit() {
  unregisterTouchHandler();
  engine::Layer::onExit();
}

void TitleScene::openHelp() {
  // The help's pages come with the main screen's first pictures on a page still receiving them.
  std::weak_ptr<TitleScene> weak = std::static_pointer_cast<TitleScene>(shared_from_this());
  LateFiles::whenNeeded(0, [weak] {
    if (weak.lock()) post(Notifications::kOpenHelp);
  });
}

void TitleScene::observerAppStart() {
  scheduleOnce([this] { AppStart(); }, kStepDelay, "AppStart");
}

void TitleScene::AppStart() {
  if (openingFlags_ & kNarrationBit) {
    post(Notifications::kOpenNarration, std::string("Opening"));
  } else if (openingFlags_ & kNameBit) {
    ShowNameInputView();
  } else if (openingFlags_ & kHelpBit) {
    openHelp();
  } else if (!isStarting_) {
    // A tap may already have started the game; the prompt would only flash during the fade.
    showTouchStart();
  }
}

void TitleScene::ShowNameInputView() {
  const engine::PlistValue words = Tables::loadWordTable();
  const std::string defaultName = Tables::textOf(words, "DefName");
  const std::string prompt = Tables::textOf(words, "InputName");
  // The host may answer after this scene is gone.
  std::weak_ptr<TitleScene> weak = std::static_pointer_cast<TitleScene>(shared_from_this());
  AppBase::NativeBridge::sharedInstance()->ShowNameInputView(
      defaultName.c_str(), prompt.c_str(), [weak, defaultName](const char* name) {
        auto self = weak.lock();
        if (!self) return;
        // A cancelled or empty answer keeps the name the prompt offered: the texts would
        // otherwise show their "[name]" placeholder for the whole life, and a kept name is
        // not asked for again.
        self->inputName_ = name && !isBlank(name) ? std::string(name) : defaultName;
        self->scheduleOnce([raw = self.get()] { raw->CloseNameLayer(); }, kStepDelay,
                           "CloseNameLayer");
      });
}

void TitleScene::CloseNameLayer() {
  if (inputName_) {
    post(Notifications::kCloseInputName, *inputName_);
  } else {
    post(Notifications::kCloseInputName);
  }
}

void TitleScene::finishStep(int bit) {
  if ((openingFlags_ & bit) == 0) return;
  // 7 without the narration bit leaves 6.
  openingFlags_ &= ~bit;
  store().setInt(SaveKeys::kOpeningFlags, openingFlags_);
  flushStore();
}

void TitleScene::observerCloseNarration() {
  narrationLayer_->removeFromParent();
  finishStep(kNarrationBit);
  if (openingFlags_ & kNameBit) {
    ShowNameInputView();
  } else if (openingFlags_ & kHelpBit) {
    openHelp();
  } else {
    ShowAppLaunchPlacement();
  }
}

void TitleScene::observerCloseInput(const std::optional<std::string>& name) {
  if (name) {
    store().setString(SaveKeys::kCharacterName, *name);
    openingFlags_ &= ~kNameBit;
    store().setInt(SaveKeys::kOpeningFlags, openingFlags_);
  }
  flushStore();
  if (openingFlags_ & kHelpBit) {
    openHelp();
  } else {
    ShowAppLaunchPlacement();
  }
}

void TitleScene::observerCloseHelp() {
  helpLayer_->removeFromParent();
  finishStep(kHelpBit);
  ShowAppLaunchPlacement();
}

void TitleScene::ShowAppLaunchPlacement() {
  // Set before the placement is requested, so a tap while it is pending cannot start the game as
  // well.
  isStarting_ = true;
  // Whatever the placement did, the game starts once; a title gone by then starts nothing.
  std::weak_ptr<TitleScene> weak = std::static_pointer_cast<TitleScene>(shared_from_this());
  TapjoyCtrl::sharedInstance()->ShowPlacement(kAppLaunchPlacement, this, [weak](bool) {
    if (auto self = weak.lock()) {
      self->scheduleOnce([raw = self.get()] { raw->StartGame(); }, kStepDelay, "StartGame");
    }
  });
}

void TitleScene::StartGame() {
  whenGameReady([] { engine::Engine::current().director().replaceScene(GameScene::scene()); });
}

void TitleScene::whenGameReady(std::function<void()> start) {
  // The main screen shows the saved stage: a page still receiving its pictures waits here, with
  // the busy wheel.
  const int stage = SavedValues::stage(store().getInt(SaveKeys::kStage));
  std::weak_ptr<TitleScene> weak = std::static_pointer_cast<TitleScene>(shared_from_this());
  LateFiles::whenNeeded(stage, [weak, start = std::move(start)] {
    if (weak.lock()) start();
  });
}

void TitleScene::showTouchStart() {
  // A second call leaves the prompt and its running blink alone.
  if (getChildByTag(kTouchStartTag)) return;
  auto prompt = engine::Sprite::createWithSpriteFrameName(kTouchStartFrame);
  const engine::Vec2 c = GameManager::center();
  prompt->setPosition(c.x, c.y - kTouchStartBelowCentre);
  addChild(prompt, kTouchStartZ, kTouchStartTag);
  using namespace engine;
  // 20 blinks in 30 seconds is one every 1.5 seconds; show() then leaves the prompt visible.
  prompt->runAction(sequence(blink(kTouchStartBlinkSeconds, kTouchStartBlinks), show()));
}

void TitleScene::removeTouchStart() {
  if (engine::Node* prompt = getChildByTag(kTouchStartTag)) {
    prompt->stopAllActions();
    prompt->removeFromParent();
  }
}

bool TitleScene::onTouchBegan(const engine::Touch&) {
  if (openingFlags_ == 0 && !isStarting_) {
    isStarting_ = true;
    whenGameReady([] {
      engine::Engine::current().director().replaceScene(engine::TransitionFade::create(
          kStartFadeSeconds, GameScene::scene(), engine::Color3B::black()));
    });
  }
  removeTouchStart();
  return false;  // never claimed: the help pages under the title's handler still get it
}

void TitleScene::onBackKey() {
  engine::messageBox("EXIT", "command");
}

void TitleScene::onEscapeKey() {
  if (openingFlags_ == 0) onBackKey();
}
