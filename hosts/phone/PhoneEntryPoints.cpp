// The host activity's calls into the game: the content's place, the coin server, the surface,
// frames, touches, the back key, pause and resume. The host makes them on its GL thread, the
// engine's main one.
#include <jni.h>

#include <string>

#include "bridge/jni/JniConfig.h"
#include "bridge/jni/JniEnvironment.h"
#include "hosts/phone/PhoneGame.h"

// Two macro levels are needed because ## pastes its operands unexpanded: the outer one lets
// LUMETIDE_HOST_ACTIVITY_SYMBOL turn into its value first. With a value of com_example_Game,
// HOST_ENTRY(nativeOnPause) becomes Java_com_example_Game_nativeOnPause, the name by which the VM
// finds the method.
#define LUMETIDE_JNI_NAME_(symbol, method) Java_##symbol##_##method
#define LUMETIDE_JNI_NAME(symbol, method) LUMETIDE_JNI_NAME_(symbol, method)
#define HOST_ENTRY(method) LUMETIDE_JNI_NAME(LUMETIDE_HOST_ACTIVITY_SYMBOL, method)

namespace {

using phone::PhoneGame;

// The same change for every pointer of a multi-touch event.
template <class Change>
void eachPointer(JNIEnv* env, jintArray ids, jfloatArray xs, jfloatArray ys, Change change) {
  // A null array, or a coordinate array shorter than the ids, drops the whole event, so no pointer
  // is reported without both its coordinates. Longer ones pass: with 2 ids and 3 xs, the third x
  // is ignored.
  if (!ids || !xs || !ys) return;
  const jsize count = env->GetArrayLength(ids);
  if (env->GetArrayLength(xs) < count || env->GetArrayLength(ys) < count) return;
  jint* id = env->GetIntArrayElements(ids, nullptr);
  jfloat* x = env->GetFloatArrayElements(xs, nullptr);
  jfloat* y = env->GetFloatArrayElements(ys, nullptr);
  // Each fetch gives null on failure, so the loop needs all three, while the releases below check
  // each one separately.
  if (id && x && y) {
    for (jsize i = 0; i < count; ++i) change(id[i], x[i], y[i]);
  }
  // The elements were only read, so JNI_ABORT frees them without copying anything back.
  if (y) env->ReleaseFloatArrayElements(ys, y, JNI_ABORT);
  if (x) env->ReleaseFloatArrayElements(xs, x, JNI_ABORT);
  if (id) env->ReleaseIntArrayElements(ids, id, JNI_ABORT);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL HOST_ENTRY(nativeSetPaths)(JNIEnv* env, jclass, jstring dataRoot,
                                                  jstring saveFolder) {
  // A string that yields no text becomes an empty path, and the shell then leaves the matching
  // default in place.
  PhoneGame::shared().setPaths(AppBase::jni::hostStringText(env, dataRoot).value_or(""),
                               AppBase::jni::hostStringText(env, saveFolder).value_or(""));
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeSetServer)(JNIEnv* env, jclass, jstring baseUrl) {
  // An empty or malformed address is refused with a log line; the host isn't told, since this
  // entry returns nothing.
  PhoneGame::shared().setServer(AppBase::jni::hostStringText(env, baseUrl).value_or(""));
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeOnSurfaceCreated)(JNIEnv*, jclass) {
  PhoneGame::shared().surfaceCreated();
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeOnSurfaceChanged)(JNIEnv*, jclass, jint width,
                                                          jint height) {
  // The first call starts the game with the paths and server given so far, so both setters must
  // come earlier. Later calls only resize.
  PhoneGame::shared().surfaceChanged(width, height);
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeOnSurfaceDestroyed)(JNIEnv*, jclass) {
  PhoneGame::shared().surfaceDestroyed();
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeOnDrawFrame)(JNIEnv*, jclass, jlong frameTimeNanos) {
  PhoneGame::shared().drawFrame(frameTimeNanos);
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeTouchesBegin)(JNIEnv*, jclass, jint id, jfloat x,
                                                      jfloat y) {
  // Began and ended touches come one pointer per call, moves and cancels as arrays. Coordinates
  // stay in surface pixels until the shell converts them.
  PhoneGame::shared().touchBegan(id, x, y);
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeTouchesMove)(JNIEnv* env, jclass, jintArray ids,
                                                     jfloatArray xs, jfloatArray ys) {
  eachPointer(env, ids, xs, ys,
              [](int id, float x, float y) { PhoneGame::shared().touchMoved(id, x, y); });
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeTouchesEnd)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
  PhoneGame::shared().touchEnded(id, x, y);
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeTouchesCancel)(JNIEnv* env, jclass, jintArray ids,
                                                       jfloatArray xs, jfloatArray ys) {
  eachPointer(env, ids, xs, ys,
              [](int id, float x, float y) { PhoneGame::shared().touchCancelled(id, x, y); });
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeOnBackPressed)(JNIEnv*, jclass) {
  PhoneGame::shared().backKeyPressed();
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeOnPause)(JNIEnv*, jclass) {
  PhoneGame::shared().pause();
}

JNIEXPORT void JNICALL HOST_ENTRY(nativeOnResume)(JNIEnv*, jclass) {
  PhoneGame::shared().resume();
}

}  // extern "C"
