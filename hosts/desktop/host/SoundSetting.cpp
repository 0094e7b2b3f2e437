/*
 * Turns volume and mute keys into audio levels, a stored setting and a short banner. The
 * constructor reads the stored steps and applies them at once. After that, each press changes the
 * fields, sets the audio engine, writes the store and shows the banner, in that order. Volumes are
 * kept as whole steps, and only apply turns them into levels from 0 to 1. The overlay is a plain
 * pointer, set through showOn, and without one the banner is skipped while the rest still works.
 */
#include "hosts/desktop/host/SoundSetting.h"

#include <SDL.h>

#include <algorithm>

#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/media/AudioEngine.h"
#include "engine/nodes/LayerColor.h"
#include "engine/storage/SettingsStore.h"
#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {
namespace {

constexpr float kTextSize = 26;
constexpr int kBannerZ = 1000;
constexpr int kHideTag = 7;

// Used on stored values as well as on key presses: a stored 37 is read as 10, and one step down
// from 0 stays 0.
int stepWithin(int value) {
  return std::clamp(value, 0, SoundSetting::kSteps);
}

// Multiplies before dividing, as this is integer arithmetic: 8 steps give 800 / 10, so "80%".
std::string percent(int steps) {
  return std::to_string(steps * 100 / SoundSetting::kSteps) + "%";
}

}  // namespace

SoundSetting::SoundSetting(engine::SettingsStore& store, engine::AudioEngine& audio)
    : store_(store), audio_(audio) {
  music_ = stepWithin(store_.getInt(kMusicKey, kDefaultMusic));
  effects_ = stepWithin(store_.getInt(kEffectsKey, kDefaultEffects));
  muted_ = store_.getBool(kMutedKey, false);
  apply();
}

SoundSetting::~SoundSetting() {
  if (banner_) banner_->removeFromParent();
}

void SoundSetting::showOn(engine::Node* overlay) {
  // The old banner hangs under the old overlay, so it is dropped here, and the next showBanner
  // builds a new one under the new overlay.
  if (banner_) banner_->removeFromParent();
  banner_.reset();
  label_.reset();
  overlay_ = overlay;
}

void SoundSetting::press(Key key) {
  switch (key) {
    case Key::Mute:
      muted_ = !muted_;
      break;
    // A volume key also brings the sound back: a player turning it up wants to hear it.
    case Key::MusicDown:
      music_ = stepWithin(music_ - 1);
      muted_ = false;
      break;
    case Key::MusicUp:
      music_ = stepWithin(music_ + 1);
      muted_ = false;
      break;
    case Key::EffectsDown:
      effects_ = stepWithin(effects_ - 1);
      muted_ = false;
      break;
    case Key::EffectsUp:
      effects_ = stepWithin(effects_ + 1);
      muted_ = false;
      break;
  }
  apply();
  store();
  showBanner();
}

bool SoundSetting::handleSdlEvent(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN) return false;
  // Shift is not in the mask, so a plus typed with Shift still counts.
  if ((event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return false;
  switch (event.key.keysym.sym) {
    case SDLK_m:
      // Held down, the key would flip the mute on every repeat.
      if (event.key.repeat == 0) press(Key::Mute);
      // A repeat is still reported as used, though it changes nothing.
      return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      press(Key::MusicDown);
      return true;
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      press(Key::MusicUp);
      return true;
    case SDLK_LEFTBRACKET:
      press(Key::EffectsDown);
      return true;
    case SDLK_RIGHTBRACKET:
      press(Key::EffectsUp);
      return true;
    default:
      return false;
  }
}

std::string SoundSetting::text() const {
  if (muted_) return "消音中（Mで音を出す）";
  return "音楽 " + percent(music_) + "・効果音 " + percent(effects_);
}

engine::Node* SoundSetting::banner() const {
  return banner_ && banner_->isVisible() ? banner_.get() : nullptr;
}

void SoundSetting::apply() {
  const auto level = [this](int steps) {
    // Muting sets the level to 0 but leaves the steps alone, so unmuting brings back the earlier
    // volumes.
    return muted_ ? 0.0f : static_cast<float>(steps) / static_cast<float>(kSteps);
  };
  audio_.setBackgroundMusicVolume(level(music_));
  audio_.setEffectsVolume(level(effects_));
}

void SoundSetting::store() {
  store_.setInt(kMusicKey, music_);
  store_.setInt(kEffectsKey, effects_);
  store_.setBool(kMutedKey, muted_);
  // A refused write stays pending (the store says why) and goes with the next flush.
  static_cast<void>(store_.flush());
}

void SoundSetting::showBanner() {
  if (!overlay_) return;
  // The window as it is now: its design width follows the window's shape.
  const engine::Size window = engine::Engine::current().director().getWinSize();
  if (!banner_) {
    banner_ = engine::LayerColor::create({20, 24, 48, 225}, 0, 0);
    label_ = makeLabel("", kTextSize, 0, engine::TextHAlignment::Center, HostColors::kCaption);
    banner_->addChild(label_);
    overlay_->addChild(banner_, kBannerZ);
  }
  label_->setString(text());
  placeToast(*banner_, *label_, window);
  banner_->setVisible(true);
  // Without this, the timer of an earlier press would hide the banner too soon: a second press
  // after 1 second would be shown for only 0.6.
  banner_->stopActionByTag(kHideTag);
  banner_->runAction(
      engine::withTag(engine::sequence(engine::delay(kShowSeconds), engine::hide()), kHideTag));
}

}  // namespace desktop
