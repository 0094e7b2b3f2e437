// The bridge's layer on the phone: each function finds its static method of the host activity
// afresh, stores the callback object in its slot, calls the host and releases every local
// reference it made.
#include <jni.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bridge/CallbackSlots.h"
#include "bridge/HostLayer.h"
#include "bridge/jni/JniEnvironment.h"
#include "bridge/jni/JniMessageBox.h"
#include "bridge/jni/JniPayload.h"

namespace {

using AppBase::jni::HostMethod;
using AppBase::jni::LocalRef;

// The host's arguments of one call, made from the layer function's, and released when the call
// is over.
class HostArguments {
 public:
  // The method name is kept as a pointer, not copied, so it must outlive this object. It serves
  // only to label cleared exceptions.
  HostArguments(JNIEnv* env, const char* method) : env_(env), method_(method) {}
  // References are freed as soon as the host call is over, not when the native method returns.
  // Many calls within one frame therefore don't pile up in the JVM's limited table of local
  // references.
  ~HostArguments() {
    for (jobject made : made_) env_->DeleteLocalRef(made);
  }
  // A copy would hold the same references and delete them a second time.
  HostArguments(const HostArguments&) = delete;
  HostArguments& operator=(const HostArguments&) = delete;

  // False when an argument could not be made: the host is then not called.
  bool complete() const { return complete_; }

  jint make(int value) { return static_cast<jint>(value); }
  // Kept apart from the int overload so that a bool reaches the host as a jboolean, matching a Z
  // in the signature.
  jboolean make(bool value) { return static_cast<jboolean>(value); }
  // A string that comes back null does not clear complete_: the host is still called, with null in
  // that place.
  jstring make(const char* text) { return held(AppBase::jni::newHostString(env_, text)); }
  jstring make(std::string_view text) { return held(AppBase::jni::newHostString(env_, text)); }
  // A string array of the list, in order.
  jobjectArray make(const std::vector<std::string>& list);
  // A new hash map of the entries, in key order; null when the map class cannot be made (the
  // host still hears the call).
  jobject make(const std::map<std::string, std::string>& entries);

 private:
  // Records a new reference for the destructor and passes it through with its JNI type intact.
  // Null is not recorded, as there is nothing to delete.
  template <class T>
  T held(T made) {
    if (made) made_.push_back(made);
    return made;
  }

  JNIEnv* env_;
  const char* method_;
  std::vector<jobject> made_;
  bool complete_ = true;
};

// Failing to get the class or the array clears the pending exception and marks the whole set
// incomplete, so withArguments skips the call. An empty list is no failure: it gives an array of
// length zero, not null.
jobjectArray HostArguments::make(const std::vector<std::string>& list) {
  LocalRef stringClass(env_, env_->FindClass("java/lang/String"));
  if (!stringClass.get()) {
    AppBase::jni::clearException(env_, method_);
    complete_ = false;
    return nullptr;
  }
  jobjectArray array = held(env_->NewObjectArray(static_cast<jsize>(list.size()),
                                                 static_cast<jclass>(stringClass.get()), nullptr));
  if (!array) {
    AppBase::jni::clearException(env_, method_);
    complete_ = false;
    return nullptr;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The array keeps its own reference to the element, so the local one can go at the end of each
    // pass. A list of 500 ids thus needs one extra local reference at a time, not 500.
    LocalRef element(env_, AppBase::jni::newHostString(env_, std::string_view(list[i])));
    env_->SetObjectArrayElement(array, static_cast<jsize>(i), element.get());
  }
  return array;
}

// Unlike the list, a map that cannot be built leaves complete_ true.
jobject HostArguments::make(const std::map<std::string, std::string>& entries) {
  JNIEnv* env = env_;
  LocalRef mapClass(env, env->FindClass("java/util/HashMap"));
  jmethodID constructor =
      mapClass.get() ? env->GetMethodID(static_cast<jclass>(mapClass.get()), "<init>", "(I)V")
                     : nullptr;
  // A failed class or constructor lookup leaves an exception pending, and JNI allows hardly any
  // call until it is cleared.
  if (!constructor) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject map = held(env->NewObject(static_cast<jclass>(mapClass.get()), constructor,
                                    static_cast<jint>(entries.size())));
  AppBase::jni::clearException(env, "HashMap");
  if (!map) return nullptr;
  LocalRef mapInterface(env, env->FindClass("java/util/Map"));
  jmethodID put = mapInterface.get()
                      ? env->GetMethodID(static_cast<jclass>(mapInterface.get()), "put",
                                         "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;")
                      : nullptr;
  // The map exists but cannot be filled, so the host gets it empty.
  if (!put) {
    env->ExceptionClear();
    return map;
  }
  for (const auto& [key, value] : entries) {
    LocalRef hostKey(env, AppBase::jni::newHostString(env, std::string_view(key)));
    LocalRef hostValue(env, AppBase::jni::newHostString(env, std::string_view(value)));
    // Map.put returns the value it replaced, which is a new local reference when not null, so it
    // is held only to be released. An exception loses this one entry; the loop goes on with the
    // next.
    LocalRef previous(env, env->CallObjectMethod(map, put, hostKey.get(), hostValue.get()));
    AppBase::jni::clearException(env, "Map.put");
  }
  return map;
}

// Makes the host's arguments (in order: a braced list is evaluated left to right) and calls
// `call` with them, unless one could not be made.
template <class Call, class... Args>
void withArguments(const HostMethod& method, Call call, const Args&... args) {
  // Owns the references that the tuple below merely lists, so it must live until the call has
  // returned.
  HostArguments made(method.env(), method.name());
  // With no arguments this is an empty tuple, and `call` runs with none.
  auto hostArgs = std::tuple{made.make(args)...};
  if (!made.complete()) return;
  std::apply(call, hostArgs);
}

}  // namespace

// How each kind of row calls its host method.
namespace viaJni {

// `out` changes only when the host returned a string that could be read. With the method missing,
// an argument not made or null returned, it keeps what the caller put there, which serves as the
// default.
template <class... Args>
void Text(const char* name, const char* signature, std::string& out, const Args&... args) {
  HostMethod method(name, signature);
  if (!method) return;
  withArguments(
      method,
      [&](auto... hostArgs) {
        LocalRef result(method.env(), method.env()->CallStaticObjectMethod(
                                          method.hostClass(), method.id(), hostArgs...));
        // An exception must be dealt with before the result is read, since reading the string
        // makes further JNI calls.
        method.checkException();
        if (auto text =
                AppBase::jni::hostStringText(method.env(), static_cast<jstring>(result.get()))) {
          out = std::move(*text);
        }
      },
      args...);
}

// The record is filled key by key from the returned map and stays as it was when the call is
// skipped or returns null.
template <class... Args>
void Map(const char* name, const char* signature, AppBase::IapPayload* record,
         const Args&... args) {
  HostMethod method(name, signature);
  if (!method) return;
  withArguments(
      method,
      [&](auto... hostArgs) {
        LocalRef map(method.env(), method.env()->CallStaticObjectMethod(method.hostClass(),
                                                                        method.id(), hostArgs...));
        method.checkException();
        AppBase::readPayloadMap(method.env(), map.get(), record);
      },
      args...);
}

template <class... Args>
bool Bool(const char* name, const char* signature, const Args&... args) {
  HostMethod method(name, signature);
  if (!method) return false;
  // The answer when the method is not found or an argument could not be made.
  jboolean answer = JNI_FALSE;
  withArguments(
      method,
      [&](auto... hostArgs) {
        answer =
            method.env()->CallStaticBooleanMethod(method.hostClass(), method.id(), hostArgs...);
        method.checkException();
      },
      args...);
  return answer != JNI_FALSE;
}

template <class... Args>
int Int(const char* name, const char* signature, const Args&... args) {
  HostMethod method(name, signature);
  if (!method) return 0;
  jint answer = 0;
  withArguments(
      method,
      [&](auto... hostArgs) {
        answer = method.env()->CallStaticIntMethod(method.hostClass(), method.id(), hostArgs...);
        // After an exception the returned number means nothing, so it is put back to 0, the same
        // answer as for a missing method.
        if (AppBase::jni::clearException(method.env(), name)) answer = 0;
      },
      args...);
  return answer;
}

// Handed back unchanged: a local reference, valid for the native call now running.
template <class... Args>
void* Object(const char* name, const char* signature, const Args&... args) {
  HostMethod method(name, signature);
  if (!method) return nullptr;
  jobject answer = nullptr;
  withArguments(
      method,
      [&](auto... hostArgs) {
        // Not wrapped in a LocalRef as in Text and Map: that would delete the reference before the
        // caller received it.
        answer = method.env()->CallStaticObjectMethod(method.hostClass(), method.id(), hostArgs...);
        method.checkException();
      },
      args...);
  return answer;
}

template <class... Args>
void None(const char* name, const char* signature, const Args&... args) {
  HostMethod method(name, signature);
  if (!method) return;
  withArguments(
      method,
      [&](auto... hostArgs) {
        method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), hostArgs...);
        method.checkException();
      },
      args...);
}

// Stores the callback object once the method is found, then calls.
template <class Slot, class Callback, class... Args>
bool Later(const char* name, const char* signature, Slot& slot, Callback callback,
           const Args&... args) {
  HostMethod method(name, signature);
  if (!method) return false;
  // Stored before the call because the host may answer from inside it, and the answer looks for
  // its callback in the slot. When the method is missing, the return above leaves the slot's
  // earlier callback in place.
  slot.store(std::move(callback));
  withArguments(
      method,
      [&](auto... hostArgs) {
        method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), hostArgs...);
        method.checkException();
      },
      args...);
  // True says that the method was found and the callback stored, not that the host has done or
  // accepted anything.
  return true;
}
// The row kinds Alert, WebView and Purchase share one behaviour, but the row macro calls the
// viaJni function named after the kind, so each needs its own name. Forwarding keeps the slot an
// lvalue, so the caller's slot is filled and not a copy.
template <class... A>
bool Alert(const char* name, const char* signature, A&&... a) {
  return Later(name, signature, std::forward<A>(a)...);
}
template <class... A>
bool WebView(const char* name, const char* signature, A&&... a) {
  return Later(name, signature, std::forward<A>(a)...);
}
template <class... A>
bool Purchase(const char* name, const char* signature, A&&... a) {
  return Later(name, signature, std::forward<A>(a)...);
}

}  // namespace viaJni

namespace AppBase::jni {

// The box is built on the first call and lasts until the process ends, so the pointer that
// JNI_OnLoad installs stays valid.
engine::MessageBox& phoneMessageBox() {
  class PhoneMessageBox final : public engine::MessageBox {
   public:
    void showMessageBox(std::string_view message, std::string_view title) override {
      // The engine passes the message first, the host method takes the title first. Both are
      // strings, so the signature would not reveal a swapped pair.
      viaJni::None("showMessageBox", "(Ljava/lang/String;Ljava/lang/String;)V", title, message);
    }
  };
  static PhoneMessageBox box;
  return box;
}

}  // namespace AppBase::jni

extern "C" {

// Turns one row of the method table into one layer function. The row's kind picks the viaJni
// function and its name, made a string, is the Java method looked up, so renaming a row renames
// the host method too. `operation` and `answeredBy` are not used in this expansion.
#define LUMETIDE_JNI_CALL(kind, name, operation, layer, signature, slot, answeredBy, parameters, \
                          arguments)                                                             \
  LUMETIDE_LAYER_FUNCTION(kind, layer, parameters) {                                             \
    return viaJni::kind(#name,                                                                   \
                        signature LUMETIDE_LAYER_EXTRAS(kind, slot) LUMETIDE_THEN arguments);    \
  }
LUMETIDE_HOST_METHODS(LUMETIDE_JNI_CALL, LUMETIDE_JNI_CALL)
#undef LUMETIDE_JNI_CALL

void setPurchaseCallBackJNI(AppBasePurchaseCallbackPtr callback) {
  // Only replaces the stored callback; the host is not called.
  AppBase::m_pPurchaseCallback.store(std::move(callback));
}

}  // extern "C"
