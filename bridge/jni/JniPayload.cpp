/*
 * Fills a purchase record from a Java map by handing the shared key-by-key reader a lookup
 * function that asks the JVM for one key at a time. The classes and the `get` method are found
 * once, before the first key, and the lookup borrows them, so it is usable only during this call.
 */
#include "bridge/jni/JniPayload.h"

#include "bridge/jni/JniEnvironment.h"

namespace AppBase {

void readPayloadMap(JNIEnv* env, jobject map, IapPayload* record) {
  if (!env || !map || !record) return;
  jni::LocalRef mapClass(env, env->FindClass("java/util/Map"));
  if (!mapClass.get()) {
    env->ExceptionClear();
    return;
  }
  jmethodID get = env->GetMethodID(static_cast<jclass>(mapClass.get()), "get",
                                   "(Ljava/lang/Object;)Ljava/lang/Object;");
  if (!get) {
    env->ExceptionClear();
    return;
  }
  jni::LocalRef stringClass(env, env->FindClass("java/lang/String"));
  if (!stringClass.get()) {
    env->ExceptionClear();
    return;
  }
  readPayloadMap(
      [&](const char* key) -> std::optional<std::string> {
        // Both references are released after each key, so the number of keys does not add up in
        // the local reference table.
        jni::LocalRef hostKey(env, jni::newHostString(env, key));
        jni::LocalRef value(env, env->CallObjectMethod(map, get, hostKey.get()));
        if (jni::clearException(env, "Map.get")) return std::nullopt;
        // A Java map may hold values of other classes, and treating one as a jstring would be
        // undefined. The type is therefore checked before the cast.
        if (!value.get() || !env->IsInstanceOf(value.get(), static_cast<jclass>(stringClass.get())))
          return std::nullopt;
        return jni::hostStringText(env, static_cast<jstring>(value.get()));
      },
      *record);
}

}  // namespace AppBase
