// The host's answers, exported as native methods of the host activity class.
#include <jni.h>

#include <optional>
#include <string>

#include "bridge/HostCallbacks.h"
#include "bridge/jni/JniConfig.h"
#include "bridge/jni/JniEnvironment.h"
#include "bridge/jni/JniPayload.h"

// The pasting needs two steps. An argument next to ## is not expanded, so a single macro would
// paste the name LUMETIDE_HOST_ACTIVITY_SYMBOL itself in place of its value.
#define LUMETIDE_JNI_NAME_(symbol, method) Java_##symbol##_##method
#define LUMETIDE_JNI_NAME(symbol, method) LUMETIDE_JNI_NAME_(symbol, method)
// With a symbol of a_b_C, HOST_ENTRY(onAlertResult) gives Java_a_b_C_onAlertResult, the name under
// which the Java runtime looks up a native method.
#define HOST_ENTRY(method) LUMETIDE_JNI_NAME(LUMETIDE_HOST_ACTIVITY_SYMBOL, method)

namespace {

// Valid only inside the host's call: HostCallbacks reads it there.
AppBase::HostCallbacks::PayloadReader mapReader(JNIEnv* env, jobject map) {
  // The environment belongs to the calling thread, and `map` is a local reference that ends when
  // the native method returns. A reader kept for later or run on another thread would use dead
  // handles.
  return [env, map](AppBase::IapPayload& record) { AppBase::readPayloadMap(env, map, &record); };
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL HOST_ENTRY(onAlertResult)(JNIEnv*, jobject, jint result) {
  AppBase::HostCallbacks::onAlertResult(result);
}

// Texts are copied whole, with their length, while the host string is valid; the slots are
// looked at on the main thread only.
JNIEXPORT void JNICALL HOST_ENTRY(onInputResult)(JNIEnv* env, jobject, jstring text) {
  AppBase::HostCallbacks::onInputResult(AppBase::jni::hostStringText(env, text));
}

// A null host string travels on as an absent text, which stays distinct from an empty one.
JNIEXPORT void JNICALL HOST_ENTRY(onWebViewResult)(JNIEnv* env, jobject, jstring text) {
  AppBase::HostCallbacks::onWebViewResult(AppBase::jni::hostStringText(env, text));
}

// The spelling is part of the exported name and must match the host's native declaration; changing
// it on one side breaks the link.
JNIEXPORT void JNICALL HOST_ENTRY(onInterstistilClosed)(JNIEnv*, jobject, jint result) {
  AppBase::HostCallbacks::onInterstistilClosed(result);
}

JNIEXPORT void JNICALL HOST_ENTRY(onAppPromotionClosed)(JNIEnv*, jobject, jint result) {
  AppBase::HostCallbacks::onAppPromotionClosed(result);
}

JNIEXPORT void JNICALL HOST_ENTRY(onMovieAdClosed)(JNIEnv*, jobject, jint result) {
  AppBase::HostCallbacks::onMovieAdClosed(result);
}

JNIEXPORT void JNICALL HOST_ENTRY(onMovieAdEnable)(JNIEnv*, jobject, jint result) {
  AppBase::HostCallbacks::onMovieAdEnable(result);
}

JNIEXPORT void JNICALL HOST_ENTRY(onProductsResult)(JNIEnv*, jobject, jint result) {
  AppBase::HostCallbacks::onProductsResult(result);
}

JNIEXPORT void JNICALL HOST_ENTRY(onVerifyResult)(JNIEnv* env, jobject, jint result, jobject map) {
  // The map goes along as a reader instead of a filled record, so the receiver supplies the record
  // to be filled.
  AppBase::HostCallbacks::onVerifyResult(result, mapReader(env, map));
}

JNIEXPORT void JNICALL HOST_ENTRY(onPurchaseResult)(JNIEnv* env, jobject, jint result,
                                                    jobject map) {
  // The reader has to run before this call returns, as for onVerifyResult.
  AppBase::HostCallbacks::onPurchaseResult(result, mapReader(env, map));
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeSocialFinished)(JNIEnv*, jobject, jint result) {
  AppBase::HostCallbacks::nativeSocialFinished(result);
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeAppFinished)(JNIEnv*, jobject) {
  AppBase::HostCallbacks::nativeAppFinished();
}

}  // extern "C"
