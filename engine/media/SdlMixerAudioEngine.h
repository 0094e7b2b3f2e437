#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/content/ResourcePaths.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/RecordingAudioEngine.h"

struct _Mix_Music;
struct Mix_Chunk;

namespace engine {

// The audio engine on SDL2_mixer: looping MP3 music and overlapping effects, files found
// through the resource paths. Without an audio device (or with `openDevice` false, for
// --mute and headless runs) it runs silent after one log line, keeping the music state all
// the same so the game behaves identically.
class SdlMixerAudioEngine : public AudioEngine {
 public:
  static constexpr int kFirstChannels = 16;
  static constexpr int kMostChannels = 64;

  explicit SdlMixerAudioEngine(ResourcePaths paths, bool openDevice = true);
  ~SdlMixerAudioEngine() override;
  SdlMixerAudioEngine(const SdlMixerAudioEngine&) = delete;
  SdlMixerAudioEngine& operator=(const SdlMixerAudioEngine&) = delete;

  bool hasDevice() const { return device_; }

  void playBackgroundMusic(const std::string& file, bool loop = true) override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  void stopBackgroundMusic() override;
  bool isBackgroundMusicPlaying() const override;
  bool isBackgroundMusicPaused() const override;
  unsigned int playEffect(const std::string& file) override;
  void stopEffect(unsigned int id) override;
  void stopAllEffects() override;
  void unloadEffect(const std::string& file) override;
  void setBackgroundMusicVolume(float volume) override;
  void setEffectsVolume(float volume) override;

 private:
  Mix_Chunk* chunkFor(const std::string& file);
  int playOnFreeChannel(Mix_Chunk* chunk);
  void freeMusic();

  ResourcePaths paths_;
  bool device_ = false;
  RecordingAudioEngine silent_{false};
  _Mix_Music* music_ = nullptr;
  std::string musicFile_;
  std::map<std::string, Mix_Chunk*> chunks_;
  std::vector<unsigned int> channelEffect_;  // the effect id each channel last played
  std::vector<Mix_Chunk*> channelChunk_;
  unsigned int nextEffectId_ = 1;
};

}  // namespace engine
