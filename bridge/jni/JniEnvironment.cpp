/*
 * Finds static methods of the host class through JNI and converts texts between UTF-8 and Java's
 * UTF-16. setJavaVM has to run first, because lookups fail until a virtual machine is stored.
 * HostMethod wraps a lookup and owns the class reference that a successful one returns.
 */
#include "bridge/jni/JniEnvironment.h"

#include <atomic>
#include <string>

#include "bridge/jni/JniConfig.h"
#include "bridge/jni/Utf16.h"
#include "engine/base/Log.h"

namespace AppBase::jni {
namespace {

constexpr const char* kTag = "AppBase";

// Atomic, because the thread that stores it need not be the one that looks methods up.
std::atomic<JavaVM*> g_vm{nullptr};

void debugLog(const std::string& line) {
  engine::log(engine::LogLevel::Debug, kTag, line);
}

}  // namespace

void setJavaVM(JavaVM* vm) {
  g_vm.store(vm);
}

JavaVM* javaVM() {
  return g_vm.load();
}

const char* hostClassPath() {
  return LUMETIDE_HOST_ACTIVITY_CLASS;
}

bool findHostMethod(HostMethodInfo& info, const char* methodName, const char* signature) {
  JavaVM* vm = javaVM();
  JNIEnv* env = nullptr;
  // A failure here is not final: a thread unknown to the virtual machine gets its environment from
  // the attach below. On a thread already attached, attaching just returns the same environment.
  if (!vm || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
    env = nullptr;
    debugLog("Failed to get the environment using GetEnv()");
  }
  JNIEnv* attached = nullptr;
  if (!vm || vm->AttachCurrentThread(reinterpret_cast<void**>(&attached), nullptr) < 0) {
    debugLog("Failed to get the environment using AttachCurrentThread()");
  } else if (attached) {
    env = attached;
  }
  if (!env) return false;

  jclass hostClass = env->FindClass(hostClassPath());
  if (!hostClass) {
    // A failed lookup leaves a Java exception pending, and most JNI calls are illegal until it is
    // cleared.
    env->ExceptionClear();
    debugLog(std::string("Failed to find class of ") + hostClassPath());
    return false;
  }
  jmethodID method = env->GetStaticMethodID(hostClass, methodName, signature);
  if (!method) {
    env->ExceptionClear();
    // `info` is not filled on this path, so the HostMethod destructor would not release the class.
    env->DeleteLocalRef(hostClass);
    debugLog(std::string("Failed to find static method id of ") + methodName);
    return false;
  }
  info.env = env;
  info.classID = hostClass;
  info.methodID = method;
  return true;
}

HostMethod::HostMethod(const char* methodName, const char* signature) : name_(methodName) {
  found_ = findHostMethod(info_, methodName, signature);
}

HostMethod::~HostMethod() {
  // The environment is bound to its thread, so a HostMethod must be destroyed on the thread that
  // made it.
  if (found_ && info_.classID) info_.env->DeleteLocalRef(info_.classID);
}

void HostMethod::checkException() const {
  if (found_) clearException(info_.env, name_);
}

jstring newHostString(JNIEnv* env, const char* text) {
  // A string_view must not be built from a null pointer.
  if (!text) return nullptr;
  return newHostString(env, std::string_view(text));
}

jstring newHostString(JNIEnv* env, std::string_view text) {
  // NewStringUTF would expect Java's modified UTF-8, which differs for NUL and for four-byte
  // characters. Here a four-byte character becomes two UTF-16 units.
  const std::u16string units = utf8ToUtf16(text);
  return env->NewString(reinterpret_cast<const jchar*>(units.data()),
                        static_cast<jsize>(units.size()));
}

std::optional<std::string> hostStringText(JNIEnv* env, jstring text) {
  if (!text) return std::nullopt;
  // Counted in UTF-16 units, not bytes; it is needed because the characters need not end in a NUL.
  const jsize length = env->GetStringLength(text);
  const jchar* units = env->GetStringChars(text, nullptr);
  if (!units) {
    clearException(env, "GetStringChars");
    return std::nullopt;
  }
  std::string utf8 =
      utf16ToUtf8(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(length));
  // The units are invalid from here on, so the conversion has to come first.
  env->ReleaseStringChars(text, units);
  return utf8;
}

bool clearException(JNIEnv* env, const char* context) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  engine::log(engine::LogLevel::Warning, kTag,
              std::string("The host threw an exception in ") + context);
  return true;
}

}  // namespace AppBase::jni
