#pragma once

// The layer under `AppBase::NativeBridge`: one plain-named function per host method. Each final
// target picks one implementation: the phone's library the JNI one (bridge/jni), the desktop game
// and the tests the one that forwards to an installed `AppBase::Host`
// (bridge/HostLayerDispatch.cpp).
//
// Common contract: when the host lacks the method nothing is called, output strings keep what
// they held, and queries answer false, 0 or null. A function that takes a callback object
// stores it in its slot before the host is called (replacing what waited there) and returns
// whether the host was reached; when it was not, the object is discarded unheard.
// Texts are UTF-8; a null text reaches the host as null. Texts held as std::string (lists,
// maps, the SHA-1 text) reach the host whole, with their length. Text results: a null answer leaves
// `out` as it was. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/AbsAlertCallback.h"
#include "bridge/AbsPurchaseCallback.h"
#include "bridge/AbsWebViewCallback.h"
#include "bridge/HostMethods.h"
#include "bridge/IapPayload.h"

using AppBaseAlertCallbackPtr = std::unique_ptr<AppBase::AbsAlertCallback>;
using AppBaseWebViewCallbackPtr = std::unique_ptr<AppBase::AbsWebViewCallback>;
using AppBasePurchaseCallbackPtr = std::unique_ptr<AppBase::AbsPurchaseCallback>;
using AppBaseStringMap = std::map<std::string, std::string>;

extern "C" {

// One function per row of bridge/HostMethods.h, named as its `layer` column says; a text answer
// fills `out`, a map answer fills `record`, a method answered later takes its callback object.
#define LUMETIDE_DECLARE_LAYER_FUNCTION(kind, name, operation, layer, signature, slot, answeredBy, \
                                        parameters, arguments)                                     \
  LUMETIDE_LAYER_FUNCTION(kind, layer, parameters);
LUMETIDE_HOST_METHODS(LUMETIDE_DECLARE_LAYER_FUNCTION, LUMETIDE_DECLARE_LAYER_FUNCTION)
#undef LUMETIDE_DECLARE_LAYER_FUNCTION

// Calls no host method: replaces the object in the purchase slot.
void setPurchaseCallBackJNI(AppBasePurchaseCallbackPtr callback);

}  // extern "C"
