#pragma once

#include <string>

#include "engine/media/HostDrivenAudioEngine.h"

namespace phone {

// The phone's sound: the host activity plays music and effects (its static methods
// playBackgroundMusic(String, boolean), pauseBackgroundMusic(), resumeBackgroundMusic(),
// stopBackgroundMusic(), playEffect(String) -> int, stopEffect(int), stopAllEffects(),
// unloadEffect(String)), given the files' full paths. Main thread only.
class HostAudioEngine final : public engine::HostDrivenAudioEngine {
 public:
  unsigned int playEffect(const std::string& file) override;
  void stopEffect(unsigned int id) override;
  void stopAllEffects() override;
  void unloadEffect(const std::string& file) override;

 private:
  bool startMusic(const std::string& file, bool loop) override;
  void pauseMusic() override;
  void resumeMusic() override;
  void stopMusic() override;

  bool loaded_ = false;
};

}  // namespace phone
