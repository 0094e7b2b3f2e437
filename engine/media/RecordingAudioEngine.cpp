/*
 * Tracks the music state and logs an event for each play, pause, resume, stop or unload call, even
 * when a pause or resume leaves the state as it was. State and effect ids advance whether or not
 * events are kept.
 */
#include "engine/media/RecordingAudioEngine.h"

namespace engine {

void RecordingAudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
  musicFile_ = file;
  loop_ = loop;
  musicState_ = MusicState::Playing;
  record({Event::Kind::PlayMusic, file, loop, 0});
}

void RecordingAudioEngine::pauseBackgroundMusic() {
  if (musicState_ == MusicState::Playing) musicState_ = MusicState::Paused;
  record({Event::Kind::PauseMusic, {}, false, 0});
}

void RecordingAudioEngine::resumeBackgroundMusic() {
  if (musicState_ == MusicState::Paused) musicState_ = MusicState::Playing;
  record({Event::Kind::ResumeMusic, {}, false, 0});
}

void RecordingAudioEngine::stopBackgroundMusic() {
  musicState_ = MusicState::Stopped;
  record({Event::Kind::StopMusic, {}, false, 0});
}

unsigned int RecordingAudioEngine::playEffect(const std::string& file) {
  const unsigned int id = nextEffectId_++;
  // An id of 0 means the effect could not play, so when the unsigned counter wraps the ids restart
  // at 1.
  if (nextEffectId_ == 0) nextEffectId_ = 1;
  record({Event::Kind::PlayEffect, file, false, id});
  return id;
}

void RecordingAudioEngine::stopEffect(unsigned int id) {
  record({Event::Kind::StopEffect, {}, false, id});
}

void RecordingAudioEngine::stopAllEffects() {
  record({Event::Kind::StopAllEffects, {}, false, 0});
}

void RecordingAudioEngine::unloadEffect(const std::string& file) {
  record({Event::Kind::UnloadEffect, file, false, 0});
}

// Rebuilt from the event log on each call, so it is empty without keepEvents and omits whatever
// clearEvents dropped.
std::vector<std::string> RecordingAudioEngine::effectsPlayed() const {
  std::vector<std::string> files;
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::PlayEffect) files.push_back(e.file);
  }
  return files;
}

}  // namespace engine
