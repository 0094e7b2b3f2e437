/*
 * Turns the engine's sound calls into calls on the page's audio functions. File names go through
 * urlOf first, and a refused name never reaches the page. Effects are known to the page by ids
 * handed out here, which a later stop passes back; the music calls carry no id.
 */
#include "hosts/web/WebAudioEngine.h"

#include <algorithm>

#include "engine/base/Log.h"

// The page's side, js/audio.js.
extern "C" {
void lumetide_audio_unlock();
void lumetide_audio_set_hidden(int hidden);
void lumetide_audio_music_play(const char* url, int loop);
void lumetide_audio_music_pause();
void lumetide_audio_music_resume();
void lumetide_audio_music_stop();
void lumetide_audio_effect_play(unsigned int id, const char* url);
void lumetide_audio_effect_stop(unsigned int id);
void lumetide_audio_effects_stop();
void lumetide_audio_effect_unload(const char* url);
void lumetide_audio_volumes(double music, double effects);
}

namespace web {

std::string WebAudioEngine::urlOf(const std::string& file) {
  // The game's own names only: letters, digits and a few marks, folders without "..".
  const bool plain = !file.empty() && file.front() != '/' && file.find("..") == std::string::npos &&
                     std::all_of(file.begin(), file.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' ||
                              c == '.';
                     });
  // "se/tap.mp3" becomes "Images/se/tap.mp3", while "/tap.mp3", "a..b.mp3" and "my tap.mp3" give
  // an empty string, which callers take as a refusal.
  if (!plain) return {};
  return "Images/" + file;
}

bool WebAudioEngine::startMusic(const std::string& file, bool loop) {
  const std::string url = urlOf(file);
  if (url.empty()) {
    engine::log(engine::LogLevel::Warning, "audio", "no sound file named \"" + file + "\"");
    // A refused name still ends the current track, so the old music does not play on after a
    // failed start.
    stopMusic();
    return false;
  }
  lumetide_audio_music_play(url.c_str(), loop ? 1 : 0);
  return true;
}

void WebAudioEngine::pauseMusic() {
  lumetide_audio_music_pause();
}

void WebAudioEngine::resumeMusic() {
  lumetide_audio_music_resume();
}

void WebAudioEngine::stopMusic() {
  lumetide_audio_music_stop();
}

unsigned int WebAudioEngine::playEffect(const std::string& file) {
  const std::string url = urlOf(file);
  if (url.empty()) return 0;
  const unsigned int id = nextEffect_++;
  // Unsigned overflow wraps to 0, the result that means nothing was played, so numbering restarts
  // at 1.
  if (nextEffect_ == 0) nextEffect_ = 1;
  lumetide_audio_effect_play(id, url.c_str());
  return id;
}

void WebAudioEngine::stopEffect(unsigned int id) {
  lumetide_audio_effect_stop(id);
}

void WebAudioEngine::stopAllEffects() {
  lumetide_audio_effects_stop();
}

void WebAudioEngine::unloadEffect(const std::string& file) {
  const std::string url = urlOf(file);
  if (!url.empty()) lumetide_audio_effect_unload(url.c_str());
}

void WebAudioEngine::setBackgroundMusicVolume(float volume) {
  AudioEngine::setBackgroundMusicVolume(volume);
  // The page takes both volumes together, so they are read back from the base class once its
  // setter has run.
  lumetide_audio_volumes(getBackgroundMusicVolume(), getEffectsVolume());
}

void WebAudioEngine::setEffectsVolume(float volume) {
  AudioEngine::setEffectsVolume(volume);
  lumetide_audio_volumes(getBackgroundMusicVolume(), getEffectsVolume());
}

void WebAudioEngine::unlock() {
  lumetide_audio_unlock();
}

void WebAudioEngine::setPageHidden(bool hidden) {
  lumetide_audio_set_hidden(hidden ? 1 : 0);
}

}  // namespace web
