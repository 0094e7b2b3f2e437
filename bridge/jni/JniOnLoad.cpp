// Keeps the virtual machine that loads the library, for the host calls of the bridge.
#include <jni.h>

#include "bridge/jni/JniEnvironment.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  AppBase::jni::setJavaVM(vm);
  return JNI_VERSION_1_4;
}
