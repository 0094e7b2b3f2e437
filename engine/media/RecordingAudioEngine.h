#pragma once

#include <string>
#include <vector>

#include "engine/media/AudioEngine.h"

namespace engine {

// An audio engine with no device: it keeps the music state as a real one would and records
// every call, so headless runs stay silent and tests can read what was played.
class RecordingAudioEngine : public AudioEngine {
 public:
  enum class MusicState { Stopped, Playing, Paused };

  struct Event {
    enum class Kind {
      PlayMusic,
      PauseMusic,
      ResumeMusic,
      StopMusic,
      PlayEffect,
      StopEffect,
      StopAllEffects,
      UnloadEffect
    };
    Kind kind;
    std::string file;  // PlayMusic (the track), PlayEffect, UnloadEffect
    bool loop = false;
    unsigned int id = 0;  // PlayEffect, StopEffect

    bool operator==(const Event&) const = default;
  };

  // Without `keepEvents` only the state is kept (for long silent runs).
  explicit RecordingAudioEngine(bool keepEvents = true) : keepEvents_(keepEvents) {}

  void playBackgroundMusic(const std::string& file, bool loop = true) override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  void stopBackgroundMusic() override;
  bool isBackgroundMusicPlaying() const override { return musicState_ == MusicState::Playing; }
  bool isBackgroundMusicPaused() const override { return musicState_ == MusicState::Paused; }
  unsigned int playEffect(const std::string& file) override;
  void stopEffect(unsigned int id) override;
  void stopAllEffects() override;
  void unloadEffect(const std::string& file) override;

  MusicState musicState() const { return musicState_; }
  // The track loaded last (it stays loaded when stopped).
  const std::string& musicFile() const { return musicFile_; }
  bool isMusicLooping() const { return loop_; }
  const std::vector<Event>& events() const { return events_; }
  // The files of every effect played, in order.
  std::vector<std::string> effectsPlayed() const;
  void clearEvents() { events_.clear(); }

 private:
  MusicState musicState_ = MusicState::Stopped;
  std::string musicFile_;
  bool loop_ = false;
  unsigned int nextEffectId_ = 1;
  bool keepEvents_;
  std::vector<Event> events_;

  void record(Event event) {
    if (keepEvents_) events_.push_back(std::move(event));
  }
};

}  // namespace engine
