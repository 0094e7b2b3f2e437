#pragma once

#include <string>

#include "engine/media/HostDrivenAudioEngine.h"

namespace web {

// Sound through the page's Web Audio (js/audio.js): the browser fetches and decodes each MP3
// the first time it is played, beside the page under "Images/"; one looping music track, any
// number of overlapping effects, both volumes. Browsers start sound only after a touch or a key,
// so the context is resumed on the first one (unlock); a hidden page is silent until it shows
// again. Main thread only.
class WebAudioEngine final : public engine::HostDrivenAudioEngine {
 public:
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
  bool startMusic(const std::string& file, bool loop) override;
  void pauseMusic() override;
  void resumeMusic() override;
  void stopMusic() override;

  unsigned int nextEffect_ = 1;
};

}  // namespace web
