#pragma once

#include <string>

namespace engine {

// One background-music channel and any number of overlapping effects. File names are the
// game's (for example "Sounds/bgm/stage1.mp3"), resolved by the backend.
//
// Music states: stopped, playing, paused. Pausing or resuming from the wrong state changes
// nothing; a stopped track stays loaded but only `playBackgroundMusic` starts it again.
// Main thread only.
class AudioEngine {
 public:
  virtual ~AudioEngine() = default;

  // The engine the game plays through: the installed one, else a silent one that keeps state.
  static AudioEngine& shared();
  // Makes `engine` (not owned; null for the silent default) the shared one; returns the one
  // it replaces.
  static AudioEngine* install(AudioEngine* engine);

  // Replaces whatever music is loaded and plays it from the start.
  virtual void playBackgroundMusic(const std::string& file, bool loop = true) = 0;
  virtual void pauseBackgroundMusic() = 0;
  virtual void resumeBackgroundMusic() = 0;
  virtual void stopBackgroundMusic() = 0;
  // True only while music is audible: false when paused or stopped.
  virtual bool isBackgroundMusicPlaying() const = 0;
  // A track paused (not stopped), which a resume continues from where it was.
  virtual bool isBackgroundMusicPaused() const { return false; }

  // Plays an effect once, over any others; returns its id (never 0), or 0 when it cannot play.
  virtual unsigned int playEffect(const std::string& file) = 0;
  virtual void stopEffect(unsigned int id) = 0;
  virtual void stopAllEffects() = 0;
  // Frees a loaded effect (stopping it where it plays).
  virtual void unloadEffect(const std::string& file) = 0;

  // Volumes from 0 (silent) to 1 (as mixed), clamped; they hold for every later track and
  // effect, and apply at once to what plays.
  virtual void setBackgroundMusicVolume(float volume) { musicVolume_ = clampVolume(volume); }
  virtual void setEffectsVolume(float volume) { effectsVolume_ = clampVolume(volume); }
  float getBackgroundMusicVolume() const { return musicVolume_; }
  float getEffectsVolume() const { return effectsVolume_; }

 protected:
  static float clampVolume(float volume) {
    return volume > 1.0f ? 1.0f : volume >= 0.0f ? volume : 0.0f;  // NaN reads as silence
  }

 private:
  float musicVolume_ = 1.0f;
  float effectsVolume_ = 1.0f;
};

// Installs an audio engine for the life of a scope, then puts the previous one back.
class ScopedAudioEngine {
 public:
  explicit ScopedAudioEngine(AudioEngine& engine) : previous_(AudioEngine::install(&engine)) {}
  ~ScopedAudioEngine() { AudioEngine::install(previous_); }
  ScopedAudioEngine(const ScopedAudioEngine&) = delete;
  ScopedAudioEngine& operator=(const ScopedAudioEngine&) = delete;

 private:
  AudioEngine* previous_;
};

}  // namespace engine
