#pragma once

#include <jni.h>

#include "bridge/IapPayload.h"

namespace AppBase {

// Reads the host's string map into the record, key by key (see IapPayload.h). A map that is
// null, or a JVM without java.util.Map.get, leaves the record unchanged; so does a value that
// is not a string.
void readPayloadMap(JNIEnv* env, jobject map, IapPayload* record);

}  // namespace AppBase
