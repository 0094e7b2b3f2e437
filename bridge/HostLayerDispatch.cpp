// The bridge's layer for builds without a phone host: every function forwards to the installed
// AppBase::Host, keeping the contract of the JNI layer (slot first, then the call; a method the
// host lacks does nothing and logs as a failed lookup would).
#include <string>

#include "bridge/CallbackSlots.h"
#include "bridge/Host.h"
#include "bridge/HostLayer.h"
#include "engine/base/Log.h"

namespace AppBase {
namespace {

Host*& currentHost() {
  static Host* host = nullptr;
  return host;
}

// The host when it offers the method, else null (with the lookup's log line).
Host* hostFor(const char* method) {
  Host* host = currentHost();
  if (!host) {
    engine::logOnce("bridge.no-host", engine::LogLevel::Warning, "AppBase",
                    "No host is installed: host operations do nothing");
    return nullptr;
  }
  if (!host->provides(method)) {
    engine::log(engine::LogLevel::Debug, "AppBase",
                std::string("Failed to find static method id of ") + method);
    return nullptr;
  }
  return host;
}

void copyText(const std::optional<std::string>& answer, std::string& out) {
  if (answer) out = *answer;
}

void copyMap(const std::optional<Host::StringMap>& answer, IapPayload* record) {
  if (answer && record) readPayloadMap(*answer, *record);
}

}  // namespace

Host::~Host() = default;

bool Host::provides(std::string_view) const {
  return true;
}

Host* installHost(Host* host) {
  Host* previous = currentHost();
  currentHost() = host;
  return previous;
}

Host* installedHost() {
  return currentHost();
}

}  // namespace AppBase

// How each kind of row reaches the host: `call` makes the host call.
namespace viaHost {

using AppBase::Host;
using AppBase::hostFor;

template <class Call>
void Text(const char* method, std::string& out, Call call) {
  if (Host* host = hostFor(method)) AppBase::copyText(call(*host), out);
}
template <class Call>
void Map(const char* method, AppBase::IapPayload* record, Call call) {
  if (Host* host = hostFor(method)) AppBase::copyMap(call(*host), record);
}
template <class Call>
bool Bool(const char* method, Call call) {
  Host* host = hostFor(method);
  return host && call(*host);
}
template <class Call>
int Int(const char* method, Call call) {
  Host* host = hostFor(method);
  return host ? call(*host) : 0;
}
template <class Call>
void* Object(const char* method, Call call) {
  Host* host = hostFor(method);
  return host ? call(*host) : nullptr;
}
template <class Call>
void None(const char* method, Call call) {
  if (Host* host = hostFor(method)) call(*host);
}
// Looks the method up, stores the callback, then calls.
template <class Slot, class Callback, class Call>
bool Later(const char* method, Slot& slot, Callback callback, Call call) {
  Host* host = hostFor(method);
  if (!host) return false;
  slot.store(std::move(callback));
  call(*host);
  return true;
}
template <class... A>
bool Alert(A&&... a) {
  return Later(std::forward<A>(a)...);
}
template <class... A>
bool WebView(A&&... a) {
  return Later(std::forward<A>(a)...);
}
template <class... A>
bool Purchase(A&&... a) {
  return Later(std::forward<A>(a)...);
}

}  // namespace viaHost

extern "C" {

#define LUMETIDE_DISPATCH(kind, name, operation, layer, signature, slot, answeredBy, parameters, \
                          arguments)                                                             \
  LUMETIDE_LAYER_FUNCTION(kind, layer, parameters) {                                             \
    return viaHost::kind(#name LUMETIDE_LAYER_EXTRAS(kind, slot),                                \
                         [&](AppBase::Host& host) { return host.name arguments; });              \
  }
LUMETIDE_HOST_METHODS(LUMETIDE_DISPATCH, LUMETIDE_DISPATCH)
#undef LUMETIDE_DISPATCH

void setPurchaseCallBackJNI(AppBasePurchaseCallbackPtr callback) {
  AppBase::m_pPurchaseCallback.store(std::move(callback));
}

}  // extern "C"
