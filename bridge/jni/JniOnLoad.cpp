// Keeps the virtual machine that loads the library, for the host calls of the bridge, and makes
// the host activity the engine's message box.
#include <jni.h>

#include "bridge/jni/JniEnvironment.h"
#include "bridge/jni/JniMessageBox.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  AppBase::jni::setJavaVM(vm);
  engine::installMessageBox(&AppBase::jni::phoneMessageBox());
  return JNI_VERSION_1_4;
}
