#pragma once

#include <string>

#include "engine/media/AudioEngine.h"

namespace web {

// Sound through the page's Web Audio (js/audio.js): the browser fetches and decodes each MP3
// the first time it is played, beside the page under "Images/"; one looping music track, any
// number of overlapping effects, both volumes. Browsers start sound only after a touch or a key,
// so the context is resumed on the first one (unlock); a hidden page is silent until it shows
// again. The music's state is kept here, so the game asks the page nothing. Main thread only.
class WebAudioEngine final : public engine::AudioEngine {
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

  void setBackgroundMusicVolume(float volume) override;
  void setEffectsVolume(float volume) override;

  // A touch, a click or a key: the browser now lets the page play.
  void unlock();
  void setPageHidden(bool hidden);

  // The page's address of a sound, or empty for a name that is not one of the game's files.
  static std::string urlOf(const std::string& file);

 private:
  enum class State { Stopped, Playing, Paused };
  State state_ = State::Stopped;
  unsigned int nextEffect_ = 1;
};

}  // namespace web
