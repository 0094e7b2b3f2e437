#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

namespace AppBase::jni {

// The virtual machine that loaded the library (JNI_OnLoad keeps it).
void setJavaVM(JavaVM* vm);
JavaVM* javaVM();
// The host activity's class path, a build setting ("com/quorvane/lumetide/AppActivity").
const char* hostClassPath();

// The result of one lookup; it lives only for one call.
struct HostMethodInfo {
  JNIEnv* env = nullptr;
  jclass classID = nullptr;
  jmethodID methodID = nullptr;
};

// Looks a static method of the host activity up afresh: the thread's environment (attaching
// the thread when needed), the class, the method. False, with the log line of the step that
// failed, when any of them is missing.
bool findHostMethod(HostMethodInfo& info, const char* methodName, const char* signature);

// A lookup and the release of its class reference when the call is over.
class HostMethod {
 public:
  HostMethod(const char* methodName, const char* signature);
  ~HostMethod();
  HostMethod(const HostMethod&) = delete;
  HostMethod& operator=(const HostMethod&) = delete;

  explicit operator bool() const { return found_; }
  const char* name() const { return name_; }
  JNIEnv* env() const { return info_.env; }
  jclass hostClass() const { return info_.classID; }
  jmethodID id() const { return info_.methodID; }
  // Clears an exception the host method threw, so that the next JNI call is legal; logs it.
  void checkException() const;

 private:
  const char* name_;
  HostMethodInfo info_;
  bool found_ = false;
};

// A local reference released when it goes.
class LocalRef {
 public:
  LocalRef(JNIEnv* env, jobject object) : env_(env), object_(object) {}
  ~LocalRef() {
    if (object_) env_->DeleteLocalRef(object_);
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  jobject get() const { return object_; }

 private:
  JNIEnv* env_;
  jobject object_;
};

// A new host string of UTF-8 text; null text gives null.
jstring newHostString(JNIEnv* env, const char* text);
// The same for a text with its length: NUL characters inside are kept.
jstring newHostString(JNIEnv* env, std::string_view text);
// The UTF-8 text of a host string; nothing for null.
std::optional<std::string> hostStringText(JNIEnv* env, jstring text);
// Clears and logs a pending exception; true when there was one.
bool clearException(JNIEnv* env, const char* context);

}  // namespace AppBase::jni
