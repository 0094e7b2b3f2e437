#pragma once

#include <functional>
#include <map>
#include <string>

#include "bridge/IapPayload.h"

// The host's answers. The phone host reaches them through the exported JNI entry points; the
// desktop and scripted hosts call them directly. All of them run on the main thread, and the
// caller's functions run inside them.
namespace AppBase::HostCallbacks {

// Reads the host's map into a record; called only when an object is waiting for the answer.
using PayloadReader = std::function<void(IapPayload& record)>;

void onAlertResult(int result);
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
// Returns the previous handler.
std::function<void()> setAppFinishedHandler(std::function<void()> handler);

}  // namespace AppBase::HostCallbacks
