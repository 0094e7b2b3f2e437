/*
 * Passes music and effects to the engine's shared audio and keeps music silent while the game is
 * away. enterBackground pauses what is playing and notes it; requests made while away only change
 * that note, and enterForeground acts on it. The last request therefore decides whether music
 * sounds on return.
 */
#include "core/SoundManager.h"

#include "engine/media/AudioEngine.h"

namespace {
constexpr const char* kMusicFolder = "Sounds/bgm/";
constexpr const char* kEffectFolder = "Sounds/se/";

struct BackgroundState {
  bool away = false;
  // Music that should sound once the game is back.
  bool resumeOnReturn = false;
};

BackgroundState& background() {
  static BackgroundState state;
  return state;
}

// While away, music asked for is loaded and held paused, to sound on return.
void holdWhileAway() {
  // Call this after starting a track, because it pauses whatever the engine is playing at that
  // moment.
  auto& state = background();
  if (!state.away) return;
  engine::AudioEngine::shared().pauseBackgroundMusic();
  state.resumeOnReturn = true;
}
}  // namespace

void SoundManager::playMusic(const std::string& name) {
  engine::AudioEngine::shared().playBackgroundMusic(kMusicFolder + name, true);
  holdWhileAway();
}

void SoundManager::resumeMusic(const std::string& name) {
  auto& audio = engine::AudioEngine::shared();
  // A paused track continues where it was (back from the shop, say) rather than restarting.
  if (audio.isBackgroundMusicPlaying() || audio.isBackgroundMusicPaused()) {
    if (background().away) {
      background().resumeOnReturn = true;
      return;
    }
    audio.resumeBackgroundMusic();
  } else {
    audio.playBackgroundMusic(kMusicFolder + name, true);
    holdWhileAway();
  }
}

void SoundManager::pauseMusic() {
  // Cleared so that a pause asked for while away still holds when the game returns.
  background().resumeOnReturn = false;
  engine::AudioEngine::shared().pauseBackgroundMusic();
}
void SoundManager::stopMusic() {
  background().resumeOnReturn = false;
  engine::AudioEngine::shared().stopBackgroundMusic();
}

unsigned int SoundManager::playEffect(const std::string& name) {
  return engine::AudioEngine::shared().playEffect(kEffectFolder + name);
}

void SoundManager::enterBackground() {
  auto& state = background();
  // A second call would find the music already paused, record it as not playing and lose the
  // resume.
  if (state.away) return;
  auto& audio = engine::AudioEngine::shared();
  state.away = true;
  state.resumeOnReturn = audio.isBackgroundMusicPlaying();
  if (state.resumeOnReturn) audio.pauseBackgroundMusic();
}

void SoundManager::enterForeground() {
  auto& state = background();
  // Without a matching enterBackground nothing happens, so music a scene has paused is not started
  // by accident.
  if (!state.away) return;
  state.away = false;
  if (state.resumeOnReturn) engine::AudioEngine::shared().resumeBackgroundMusic();
  state.resumeOnReturn = false;
}

void SoundManager::forgetBackground() {
  background() = {};
}
