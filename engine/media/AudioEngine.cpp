#include "engine/media/AudioEngine.h"

#include "engine/media/RecordingAudioEngine.h"

namespace engine {
namespace {

AudioEngine*& installed() {
  static AudioEngine* engine = nullptr;
  return engine;
}

// Never destroyed, like the fonts: game objects may play a sound while the process ends.
RecordingAudioEngine& silentDefault() {
  static auto* engine = new RecordingAudioEngine(false);
  return *engine;
}

}  // namespace

AudioEngine& AudioEngine::shared() {
  AudioEngine* engine = installed();
  return engine ? *engine : silentDefault();
}

AudioEngine* AudioEngine::install(AudioEngine* engine) {
  AudioEngine* previous = installed();
  installed() = engine;
  return previous;
}

}  // namespace engine
