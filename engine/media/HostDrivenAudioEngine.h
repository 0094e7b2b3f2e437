#pragma once

#include <string>

#include "engine/media/AudioEngine.h"

namespace engine {

// An engine whose sound plays elsewhere, in a player that is told what to do and never asked
// (the phone's host activity, the page's Web Audio). The music's state is kept here, so the
// game asks the player nothing; pausing and resuming from the wrong state never reach it.
// Main thread only.
class HostDrivenAudioEngine : public AudioEngine {
 public:
  void playBackgroundMusic(const std::string& file, bool loop = true) final {
    state_ = startMusic(file, loop) ? State::Playing : State::Stopped;
  }
  void pauseBackgroundMusic() final {
    if (state_ != State::Playing) return;
    pauseMusic();
    state_ = State::Paused;
  }
  void resumeBackgroundMusic() final {
    if (state_ != State::Paused) return;
    resumeMusic();
    state_ = State::Playing;
  }
  void stopBackgroundMusic() final {
    stopMusic();
    state_ = State::Stopped;
  }
  bool isBackgroundMusicPlaying() const final { return state_ == State::Playing; }
  bool isBackgroundMusicPaused() const final { return state_ == State::Paused; }

 protected:
  // Tells the player to play `file` from its start; false when it cannot be played at all.
  virtual bool startMusic(const std::string& file, bool loop) = 0;
  virtual void pauseMusic() = 0;
  virtual void resumeMusic() = 0;
  virtual void stopMusic() = 0;

 private:
  enum class State { Stopped, Playing, Paused };
  State state_ = State::Stopped;
};

}  // namespace engine
