#include "core/SoundManager.h"

#include "engine/media/AudioEngine.h"

namespace {
constexpr const char* kMusicFolder = "Sounds/bgm/";
constexpr const char* kEffectFolder = "Sounds/se/";
}  // namespace

void SoundManager::playMusic(const std::string& name) {
  engine::AudioEngine::shared().playBackgroundMusic(kMusicFolder + name, true);
}

void SoundManager::resumeMusic(const std::string& name) {
  auto& audio = engine::AudioEngine::shared();
  // A paused track continues where it was (back from the shop, say) rather than restarting.
  if (audio.isBackgroundMusicPlaying() || audio.isBackgroundMusicPaused()) {
    audio.resumeBackgroundMusic();
  } else {
    audio.playBackgroundMusic(kMusicFolder + name, true);
  }
}

void SoundManager::pauseMusic() {
  engine::AudioEngine::shared().pauseBackgroundMusic();
}
void SoundManager::stopMusic() {
  engine::AudioEngine::shared().stopBackgroundMusic();
}

unsigned int SoundManager::playEffect(const std::string& name) {
  return engine::AudioEngine::shared().playEffect(kEffectFolder + name);
}
