#pragma once

#include <string>

#include "engine/media/AudioEngine.h"

namespace phone {

// The phone's sound: the host activity plays music and effects (its static methods
// playBackgroundMusic(String, boolean), pauseBackgroundMusic(), resumeBackgroundMusic(),
// stopBackgroundMusic(), playEffect(String) -> int, stopEffect(int), stopAllEffects(),
// unloadEffect(String)), given the files' full paths. The music's state is kept here, so the
// game asks no host about it. Main thread only.
class HostAudioEngine final : public engine::AudioEngine {
 public:
  void playBackgroundMusic(const std::string& file, bool loop = true) override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  void stopBackgroundMusic() override;
  bool isBackgroundMusicPlaying() const override { return state_ == State::Playing; }
  bool isBackgroundMusicPaused() const override { return state_ == State::Paused; }

  unsigned int playEffect(const std::string& file) override;
  void stopEffect(unsigned int id) override;
  void stopAllEffects() override;
  void unloadEffect(const std::string& file) override;

 private:
  enum class State { Stopped, Playing, Paused };
  State state_ = State::Stopped;
  bool loaded_ = false;
};

}  // namespace phone
