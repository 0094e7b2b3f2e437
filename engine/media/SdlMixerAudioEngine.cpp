#include "engine/media/SdlMixerAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "audio";
constexpr int kChunkBytes = 2048;
// SDL2's libraries keep their soname for the whole of SDL2.
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// ALSA's error handler: file, line, function, error number, printf format and its arguments.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card, ALSA prints a handful of its own lines to stderr while SDL probes it,
// before our one "running silent" line. SDL loads libasound by its soname, so loading it here
// first gives the very library SDL will use, and its handler is replaced before SDL calls it.
// The library stays loaded for the process, so the handler holds. No libasound (another
// platform, or SDL built without ALSA): nothing to quiet.
void quietAlsaErrors() {
  static const bool quieted = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return false;
    void* symbol = dlsym(alsa, "snd_lib_error_set_handler");
    if (!symbol) return false;
    auto setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(symbol);
    return setHandler(&dropAlsaError) == 0;
  }();
  static_cast<void>(quieted);
}

// SDL2_mixer and the codecs under it (a few dozen libraries) are loaded when a device is first
// opened, not with the program: a run without sound (headless, muted) never maps them, and they
// were most of its start. The calls go through this table, filled from the library by name.
#define LUMETIDE_MIXER_CALLS(X) \
  X(Mix_AllocateChannels)       \
  X(Mix_CloseAudio)             \
  X(Mix_FreeChunk)              \
  X(Mix_FreeMusic)              \
  X(Mix_HaltChannel)            \
  X(Mix_HaltMusic)              \
  X(Mix_Init)                   \
  X(Mix_LoadMUS)                \
  X(Mix_LoadWAV)                \
  X(Mix_OpenAudio)              \
  X(Mix_PauseMusic)             \
  X(Mix_PausedMusic)            \
  X(Mix_PlayChannel)            \
  X(Mix_PlayMusic)              \
  X(Mix_Playing)                \
  X(Mix_PlayingMusic)           \
  X(Mix_Quit)                   \
  X(Mix_ResumeMusic)            \
  X(Mix_VolumeChunk)            \
  X(Mix_VolumeMusic)

struct MixerCalls {
#define LUMETIDE_MIXER_POINTER(name) decltype(&::name) name = nullptr;
  LUMETIDE_MIXER_CALLS(LUMETIDE_MIXER_POINTER)
#undef LUMETIDE_MIXER_POINTER
};

// The table once the library is loaded with every call found; null (after one log line) when
// it cannot be. Loaded at most once per process, and never unloaded.
const MixerCalls* loadMixer() {
  static const MixerCalls* const loaded = []() -> const MixerCalls* {
    void* library = dlopen(kMixerLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      log(LogLevel::Warning, kTag,
          std::string("cannot load SDL_mixer (") + dlerror() + "); running silent");
      return nullptr;
    }
    static MixerCalls calls;
    bool complete = true;
#define LUMETIDE_MIXER_FIND(name)                                             \
  calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, #name)); \
  complete = complete && calls.name != nullptr;
    LUMETIDE_MIXER_CALLS(LUMETIDE_MIXER_FIND)
#undef LUMETIDE_MIXER_FIND
    if (!complete) {
      log(LogLevel::Warning, kTag, "SDL_mixer lacks a call the game makes; running silent");
      return nullptr;
    }
    return &calls;
  }();
  return loaded;
}

// Only behind `device_`, which is set only once the table loaded.
const MixerCalls& mix() {
  return *loadMixer();
}

int mixerVolume(float volume) {
  return static_cast<int>(volume * static_cast<float>(MIX_MAX_VOLUME) + 0.5f);
}

}  // namespace

SdlMixerAudioEngine::SdlMixerAudioEngine(ResourcePaths paths, bool openDevice)
    : paths_(std::move(paths)) {
  if (!openDevice) {
    log(LogLevel::Info, kTag, "sound is off; running silent");
    return;
  }
  if (!loadMixer()) return;
  quietAlsaErrors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log(LogLevel::Warning, kTag,
        std::string("no audio device (") + SDL_GetError() + "); running silent");
    return;
  }
  if ((mix().Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
    log(LogLevel::Warning, kTag, std::string("SDL_mixer cannot decode MP3: ") + Mix_GetError());
  }
  if (mix().Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, kChunkBytes) != 0) {
    log(LogLevel::Warning, kTag,
        std::string("no audio device (") + Mix_GetError() + "); running silent");
    mix().Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  device_ = true;
  const int channels = mix().Mix_AllocateChannels(kFirstChannels);
  channelEffect_.assign(static_cast<std::size_t>(channels), 0);
  channelChunk_.assign(static_cast<std::size_t>(channels), nullptr);
}

SdlMixerAudioEngine::~SdlMixerAudioEngine() {
  if (!device_) return;
  mix().Mix_HaltChannel(-1);
  mix().Mix_HaltMusic();
  freeMusic();
  for (auto& [file, chunk] : chunks_) mix().Mix_FreeChunk(chunk);
  chunks_.clear();
  mix().Mix_CloseAudio();
  mix().Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlMixerAudioEngine::freeMusic() {
  if (music_) mix().Mix_FreeMusic(music_);
  music_ = nullptr;
  musicFile_.clear();
}

void SdlMixerAudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
  if (!device_) {
    silent_.playBackgroundMusic(file, loop);
    return;
  }
  if (!music_ || musicFile_ != file) {
    mix().Mix_HaltMusic();
    freeMusic();
    const auto path = paths_.fullPath(file);
    if (path.empty()) return;
    music_ = mix().Mix_LoadMUS(path.c_str());
    if (!music_) {
      log(LogLevel::Error, kTag, "cannot load music '" + file + "': " + Mix_GetError());
      return;
    }
    musicFile_ = file;
  }
  if (mix().Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
    log(LogLevel::Error, kTag, "cannot play music '" + file + "': " + Mix_GetError());
  }
  mix().Mix_VolumeMusic(mixerVolume(getBackgroundMusicVolume()));
}

void SdlMixerAudioEngine::setBackgroundMusicVolume(float volume) {
  AudioEngine::setBackgroundMusicVolume(volume);
  if (device_) mix().Mix_VolumeMusic(mixerVolume(getBackgroundMusicVolume()));
}

void SdlMixerAudioEngine::setEffectsVolume(float volume) {
  AudioEngine::setEffectsVolume(volume);
  if (!device_) return;
  // On every loaded effect, so the level holds on whichever channel an effect lands.
  for (auto& [file, chunk] : chunks_) mix().Mix_VolumeChunk(chunk, mixerVolume(getEffectsVolume()));
}

void SdlMixerAudioEngine::pauseBackgroundMusic() {
  if (!device_) {
    silent_.pauseBackgroundMusic();
    return;
  }
  if (mix().Mix_PlayingMusic()) mix().Mix_PauseMusic();
}

void SdlMixerAudioEngine::resumeBackgroundMusic() {
  if (!device_) {
    silent_.resumeBackgroundMusic();
    return;
  }
  if (mix().Mix_PlayingMusic() && mix().Mix_PausedMusic()) mix().Mix_ResumeMusic();
}

void SdlMixerAudioEngine::stopBackgroundMusic() {
  if (!device_) {
    silent_.stopBackgroundMusic();
    return;
  }
  // The track stays loaded; Mix_PlayingMusic turns false, so a resume does not restart it.
  mix().Mix_HaltMusic();
}

bool SdlMixerAudioEngine::isBackgroundMusicPlaying() const {
  if (!device_) return silent_.isBackgroundMusicPlaying();
  return mix().Mix_PlayingMusic() != 0 && mix().Mix_PausedMusic() == 0;
}

bool SdlMixerAudioEngine::isBackgroundMusicPaused() const {
  if (!device_) return silent_.isBackgroundMusicPaused();
  return mix().Mix_PlayingMusic() != 0 && mix().Mix_PausedMusic() != 0;
}

Mix_Chunk* SdlMixerAudioEngine::chunkFor(const std::string& file) {
  if (auto it = chunks_.find(file); it != chunks_.end()) return it->second;
  const auto path = paths_.fullPath(file);
  if (path.empty()) return nullptr;
  Mix_Chunk* chunk = mix().Mix_LoadWAV(path.c_str());
  if (!chunk) {
    log(LogLevel::Error, kTag, "cannot load effect '" + file + "': " + Mix_GetError());
    return nullptr;
  }
  mix().Mix_VolumeChunk(chunk, mixerVolume(getEffectsVolume()));
  chunks_.emplace(file, chunk);
  return chunk;
}

int SdlMixerAudioEngine::playOnFreeChannel(Mix_Chunk* chunk) {
  for (;;) {
    const int channel = mix().Mix_PlayChannel(-1, chunk, 0);
    if (channel >= 0) return channel;
    // Every channel is busy: quick taps overlap, so make room rather than drop the sound.
    const int now = static_cast<int>(channelEffect_.size());
    if (now >= kMostChannels) {
      logOnce("audio-channels", LogLevel::Warning, kTag,
              "every effect channel is busy; an effect was dropped");
      return -1;
    }
    const int grown = mix().Mix_AllocateChannels(std::min(kMostChannels, now * 2));
    channelEffect_.resize(static_cast<std::size_t>(grown), 0);
    channelChunk_.resize(static_cast<std::size_t>(grown), nullptr);
  }
}

unsigned int SdlMixerAudioEngine::playEffect(const std::string& file) {
  if (!device_) return silent_.playEffect(file);
  Mix_Chunk* chunk = chunkFor(file);
  if (!chunk) return 0;
  const int channel = playOnFreeChannel(chunk);
  if (channel < 0) return 0;
  const unsigned int id = nextEffectId_++;
  if (nextEffectId_ == 0) nextEffectId_ = 1;
  channelEffect_[static_cast<std::size_t>(channel)] = id;
  channelChunk_[static_cast<std::size_t>(channel)] = chunk;
  return id;
}

void SdlMixerAudioEngine::stopEffect(unsigned int id) {
  if (!device_) {
    silent_.stopEffect(id);
    return;
  }
  for (std::size_t ch = 0; ch < channelEffect_.size(); ++ch) {
    if (channelEffect_[ch] == id && mix().Mix_Playing(static_cast<int>(ch))) {
      mix().Mix_HaltChannel(static_cast<int>(ch));
    }
  }
}

void SdlMixerAudioEngine::stopAllEffects() {
  if (!device_) {
    silent_.stopAllEffects();
    return;
  }
  mix().Mix_HaltChannel(-1);
}

void SdlMixerAudioEngine::unloadEffect(const std::string& file) {
  if (!device_) {
    silent_.unloadEffect(file);
    return;
  }
  auto it = chunks_.find(file);
  if (it == chunks_.end()) return;
  for (std::size_t ch = 0; ch < channelChunk_.size(); ++ch) {
    if (channelChunk_[ch] != it->second) continue;
    // Halting first: a chunk may not be freed while a channel still reads it.
    mix().Mix_HaltChannel(static_cast<int>(ch));
    channelChunk_[ch] = nullptr;
    channelEffect_[ch] = 0;
  }
  mix().Mix_FreeChunk(it->second);
  chunks_.erase(it);
}

}  // namespace engine
