#include "hosts/phone/HostAudioEngine.h"

#include <jni.h>

#include "bridge/jni/JniEnvironment.h"
#include "engine/content/FileUtils.h"

namespace phone {
namespace {

using AppBase::jni::HostMethod;
using AppBase::jni::LocalRef;
using AppBase::jni::newHostString;

// The host plays files by their full path; a game name that resolves nowhere goes as it is, and
// the host reports it missing.
std::string fullPath(const std::string& file) {
  const std::filesystem::path found = engine::fileUtils().find(file);
  return found.empty() ? file : found.string();
}

void call(const char* method) {
  HostMethod host(method, "()V");
  if (!host) return;
  host.env()->CallStaticVoidMethod(host.hostClass(), host.id());
  host.checkException();
}

void callWithFile(const char* method, const std::string& file) {
  HostMethod host(method, "(Ljava/lang/String;)V");
  if (!host) return;
  LocalRef path(host.env(), newHostString(host.env(), std::string_view(fullPath(file))));
  host.env()->CallStaticVoidMethod(host.hostClass(), host.id(), path.get());
  host.checkException();
}

}  // namespace

// Played even where the host lacks the method: the game's own state stays as it asked.
bool HostAudioEngine::startMusic(const std::string& file, bool loop) {
  loaded_ = true;
  HostMethod host("playBackgroundMusic", "(Ljava/lang/String;Z)V");
  if (!host) return true;
  LocalRef path(host.env(), newHostString(host.env(), std::string_view(fullPath(file))));
  host.env()->CallStaticVoidMethod(host.hostClass(), host.id(), path.get(),
                                   static_cast<jboolean>(loop));
  host.checkException();
  return true;
}

void HostAudioEngine::pauseMusic() {
  call("pauseBackgroundMusic");
}

void HostAudioEngine::resumeMusic() {
  call("resumeBackgroundMusic");
}

// The host hears of a stop only once it has been given music.
void HostAudioEngine::stopMusic() {
  if (loaded_) call("stopBackgroundMusic");
}

unsigned int HostAudioEngine::playEffect(const std::string& file) {
  HostMethod host("playEffect", "(Ljava/lang/String;)I");
  if (!host) return 0;
  LocalRef path(host.env(), newHostString(host.env(), std::string_view(fullPath(file))));
  const jint id = host.env()->CallStaticIntMethod(host.hostClass(), host.id(), path.get());
  host.checkException();
  return id > 0 ? static_cast<unsigned int>(id) : 0;
}

void HostAudioEngine::stopEffect(unsigned int id) {
  if (id == 0) return;
  HostMethod host("stopEffect", "(I)V");
  if (!host) return;
  host.env()->CallStaticVoidMethod(host.hostClass(), host.id(), static_cast<jint>(id));
  host.checkException();
}

void HostAudioEngine::stopAllEffects() {
  call("stopAllEffects");
}

void HostAudioEngine::unloadEffect(const std::string& file) {
  callWithFile("unloadEffect", file);
}

}  // namespace phone
