#include "bridge/HostCallbacks.h"

#include "bridge/CallbackSlots.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"

namespace AppBase::HostCallbacks {
namespace {

std::function<void()>& appFinishedHandler() {
  static std::function<void()> handler;
  return handler;
}

void fireAlert(CallbackSlot<AbsAlertCallback>& slot, int result) {
  std::unique_ptr<AbsAlertCallback> waiting = slot.take();
  if (waiting) waiting->onResult(result);
}

void fireText(CallbackSlot<AbsWebViewCallback>& slot, const char* text) {
  std::unique_ptr<AbsWebViewCallback> waiting = slot.take();
  if (waiting) waiting->onResult(text);
}

PayloadReader readerOf(const std::map<std::string, std::string>* map) {
  if (!map) return {};
  return [map](IapPayload& record) { readPayloadMap(*map, record); };
}

}  // namespace

void onAlertResult(int result) {
  fireAlert(m_pAlertCallback, result);
}
void onInputResult(const char* text) {
  fireText(m_pInputCallback, text);
}
void onWebViewResult(const char* text) {
  fireText(m_pWebViewCallback, text);
}
void onInterstistilClosed(int result) {
  fireAlert(m_pInterstitialCallback, result);
}
void onAppPromotionClosed(int result) {
  fireAlert(m_pAppPromotionCallback, result);
}
void onMovieAdClosed(int result) {
  fireAlert(m_pShowMovieCallback, result);
}
void onMovieAdEnable(int result) {
  fireAlert(m_pChkMovieCallback, result);
}
void onProductsResult(int result) {
  fireAlert(m_pProductsCallback, result);
}
void nativeSocialFinished(int result) {
  fireAlert(m_pPostShareCallback, result);
}

void onVerifyResult(int result, const PayloadReader& readMap) {
  std::unique_ptr<AbsPurchaseCallback> waiting = m_pVerifyCallback.take();
  if (!waiting) return;
  IapPayload record = IapPayload::forReport(result);
  if (readMap) readMap(record);
  waiting->onResult(result, &record);
}

void onPurchaseResult(int result, const PayloadReader& readMap) {
  AbsPurchaseCallback* receiver = m_pPurchaseCallback.get();
  if (!receiver) return;
  IapPayload record = IapPayload::forReport(result);
  if (readMap) readMap(record);
  receiver->onResult(result, &record);
}

void onVerifyResult(int result, const std::map<std::string, std::string>* map) {
  onVerifyResult(result, readerOf(map));
}
void onPurchaseResult(int result, const std::map<std::string, std::string>* map) {
  onPurchaseResult(result, readerOf(map));
}

void nativeAppFinished() {
  if (engine::Engine* current = engine::Engine::currentOrNull()) {
    current->director().stopAnimation();
    current->director().end();
  }
  // Copied first: the handler may replace itself.
  std::function<void()> handler = appFinishedHandler();
  if (handler) handler();
}

std::function<void()> setAppFinishedHandler(std::function<void()> handler) {
  std::function<void()> previous = std::move(appFinishedHandler());
  appFinishedHandler() = std::move(handler);
  return previous;
}

}  // namespace AppBase::HostCallbacks
