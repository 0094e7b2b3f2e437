#pragma once

#include <memory>
#include <string>

union SDL_Event;

namespace engine {
class AudioEngine;
class LayerColor;
class Label;
class Node;
class SettingsStore;
}  // namespace engine

namespace desktop {

// The desktop's sound setting: music and effects volumes in steps of a tenth, and a mute, set
// with keys and shown for a moment at the bottom of the window. Kept in the settings store under
// keys of the desktop's own, beside (never among) the game's saved state.
//
//   M        mute / sound on
//   - and =  music quieter / louder        [ and ]  effects quieter / louder
class SoundSetting {
 public:
  static constexpr const char* kMusicKey = "desktop.sound.music";
  static constexpr const char* kEffectsKey = "desktop.sound.effects";
  static constexpr const char* kMutedKey = "desktop.sound.muted";
  static constexpr int kSteps = 10;
  static constexpr int kDefaultMusic = 10;
  static constexpr int kDefaultEffects = 10;
  static constexpr float kShowSeconds = 1.6f;

  enum class Key { Mute, MusicDown, MusicUp, EffectsDown, EffectsUp };

  // Reads the stored setting and applies it to `audio`.
  SoundSetting(engine::SettingsStore& store, engine::AudioEngine& audio);
  ~SoundSetting();
  SoundSetting(const SoundSetting&) = delete;
  SoundSetting& operator=(const SoundSetting&) = delete;

  // Where the setting is shown when it changes (the host's overlay); null: nowhere.
  void showOn(engine::Node* overlay);

  // Changes, applies, stores and shows the setting.
  void press(Key key);
  // A key press of SDL's that is one of the keys above; true when it was used.
  bool handleSdlEvent(const SDL_Event& event);
  // Shows the setting for a moment without changing it.
  void showBanner();

  int music() const { return music_; }
  int effects() const { return effects_; }
  bool muted() const { return muted_; }
  // What the banner says, e.g. "音楽 80%・効果音 100%".
  std::string text() const;
  // The banner while it is shown, else null.
  engine::Node* banner() const;

 private:
  void apply();
  void store();

  engine::SettingsStore& store_;
  engine::AudioEngine& audio_;
  int music_ = kDefaultMusic;
  int effects_ = kDefaultEffects;
  bool muted_ = false;
  engine::Node* overlay_ = nullptr;
  std::shared_ptr<engine::LayerColor> banner_;
  std::shared_ptr<engine::Label> label_;
};

}  // namespace desktop
