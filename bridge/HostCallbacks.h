#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "bridge/IapPayload.h"

// The host's answers. The phone host reaches them through the exported JNI entry points; the
// desktop and scripted hosts call them directly.
//
// The game's side of an answer (the slots, the caller's functions) runs on the main thread only.
// An answer given on the main thread runs at once, inside the entry point; one given on any other
// thread is handed to the engine's main-thread queue and runs during the next frame. Everything
// the answer carries is copied before the hand-over, on the host's thread: a host string or map
// is valid only inside the host's call.
namespace AppBase::HostCallbacks {

// Reads the host's map into a record; on the main thread it is called only when an object is
// waiting for the answer, on any other thread at once.
using PayloadReader = std::function<void(IapPayload& record)>;

void onAlertResult(int result);
// Texts carry their length; a text holding a NUL character is refused (logged) and reaches the
// caller's function as null, the host having sent no text, rather than cut at the NUL.
void onInputResult(std::optional<std::string> text);
void onWebViewResult(std::optional<std::string> text);
// The same for a C text; null is no text.
void onInputResult(const char* text);
void onWebViewResult(const char* text);
void onInterstistilClosed(int result);
void onAppPromotionClosed(int result);
void onMovieAdClosed(int result);
void onMovieAdEnable(int result);
void onProductsResult(int result);
void nativeSocialFinished(int result);
void onVerifyResult(int result, const PayloadReader& readMap);
// A "Result" entry in the map replaces `result`.
void onPurchaseResult(int result, const PayloadReader& readMap);
// The same two with a map held on this side; null means the host sent no map.
void onVerifyResult(int result, const std::map<std::string, std::string>* map);
void onPurchaseResult(int result, const std::map<std::string, std::string>* map);
// The host is closing the application: the frame loop stops and the scenes end.
void nativeAppFinished();

// What the shell does once the application has finished (the desktop leaves its window loop).
// Returns the previous handler. Main thread only.
std::function<void()> setAppFinishedHandler(std::function<void()> handler);

// The main thread is the one that made the bridge: the game makes it from its frame loop. Until
// a bridge exists every thread counts as the main thread.
void adoptCurrentThreadAsMain();
bool onMainThread();

}  // namespace AppBase::HostCallbacks
