/*
 * Carries the host's answers to the objects waiting for them in the callback slots. The alert and
 * text entry points wrap their value in a closure for deliver, which picks the thread; the closure
 * then empties the slot and calls the object. Verify and purchase reports check the thread
 * themselves first, because that decides when the host's map is read. The closing notice takes the
 * same path but ends in the engine's director and one replaceable handler.
 */
#include "bridge/HostCallbacks.h"

#include <atomic>
#include <thread>
#include <utility>

#include "bridge/CallbackSlots.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/director/Director.h"

namespace AppBase::HostCallbacks {
namespace {

constexpr const char* kTag = "AppBase";

// A default-constructed id belongs to no thread, so it marks that no main thread has been adopted
// yet. Atomic because host threads read it through onMainThread.
std::atomic<std::thread::id> g_mainThread{};

std::function<void()>& appFinishedHandler() {
  static std::function<void()> handler;
  return handler;
}

// Runs the game's side of an answer on the main thread: now when the host is on it, else during
// the next frame. Without an engine there is no frame to run it in, and it is dropped.
void deliver(const char* entry, std::function<void()> answer) {
  if (onMainThread()) {
    answer();
    return;
  }
  engine::Engine* current = engine::Engine::currentOrNull();
  if (!current) {
    engine::log(engine::LogLevel::Warning, kTag,
                std::string("The host answered ") + entry +
                    " off the main thread while no engine runs: the answer is dropped");
    return;
  }
  current->mainThreadQueue().post(std::move(answer));
}

// The object leaves the slot before it is called, so its onResult can start a new request that
// stores into the same slot. A second answer to one request finds the slot empty and does nothing.
void fireAlert(CallbackSlot<AbsAlertCallback>& slot, int result) {
  std::unique_ptr<AbsAlertCallback> waiting = slot.take();
  if (waiting) waiting->onResult(result);
}

void answerAlert(const char* entry, CallbackSlot<AbsAlertCallback>& slot, int result) {
  // The slot is held by reference and emptied only when the closure runs, so a queued answer goes
  // to whichever object waits there by then.
  deliver(entry, [&slot, result] { fireAlert(slot, result); });
}

// The game's texts end at their first NUL: one inside would cut a name or an address short
// without anyone noticing, so such a text counts as none.
std::optional<std::string> accepted(const char* entry, std::optional<std::string> text) {
  if (text && text->find('\0') != std::string::npos) {
    engine::log(engine::LogLevel::Warning, kTag,
                std::string("The host's text for ") + entry +
                    " holds a NUL character: it is refused and taken as no text");
    return std::nullopt;
  }
  return text;
}

void answerText(const char* entry, CallbackSlot<AbsWebViewCallback>& slot,
                std::optional<std::string> text) {
  // The capture is built before deliver is entered, so the text is checked and owned by the
  // closure while still inside the host's call.
  deliver(entry, [&slot, text = accepted(entry, std::move(text))] {
    std::unique_ptr<AbsWebViewCallback> waiting = slot.take();
    // The pointer lives only as long as the closure's text, so a receiver must copy what it keeps.
    // An empty text arrives as "", not as null.
    if (waiting) waiting->onResult(text ? text->c_str() : nullptr);
  });
}

std::optional<std::string> textOf(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

IapPayload readReport(int result, const PayloadReader& readMap) {
  IapPayload record = IapPayload::forReport(result);
  if (readMap) readMap(record);
  return record;
}

void fireVerify(int result, IapPayload& record) {
  std::unique_ptr<AbsPurchaseCallback> waiting = m_pVerifyCallback.take();
  if (waiting) waiting->onResult(result, &record);
}

// Uses get, not take: the receiver stays in its slot and hears later reports too, so three reports
// from one restore reach the same object.
void firePurchase(int result, IapPayload& record) {
  if (AbsPurchaseCallback* receiver = m_pPurchaseCallback.get()) {
    receiver->onResult(result, &record);
  }
}

PayloadReader readerOf(const std::map<std::string, std::string>* map) {
  if (!map) return {};
  // Holds only the map's address, so the reader must run before the entry point returns;
  // readReport sees to that on both thread paths.
  return [map](IapPayload& record) { readPayloadMap(*map, record); };
}

}  // namespace

void adoptCurrentThreadAsMain() {
  g_mainThread.store(std::this_thread::get_id());
}

bool onMainThread() {
  const std::thread::id main = g_mainThread.load();
  return main == std::thread::id() || main == std::this_thread::get_id();
}

void onAlertResult(int result) {
  answerAlert("onAlertResult", m_pAlertCallback, result);
}
void onInputResult(std::optional<std::string> text) {
  answerText("onInputResult", m_pInputCallback, std::move(text));
}
void onWebViewResult(std::optional<std::string> text) {
  answerText("onWebViewResult", m_pWebViewCallback, std::move(text));
}
void onInputResult(const char* text) {
  onInputResult(textOf(text));
}
void onWebViewResult(const char* text) {
  onWebViewResult(textOf(text));
}
void onInterstistilClosed(int result) {
  answerAlert("onInterstistilClosed", m_pInterstitialCallback, result);
}
void onAppPromotionClosed(int result) {
  answerAlert("onAppPromotionClosed", m_pAppPromotionCallback, result);
}
void onMovieAdClosed(int result) {
  answerAlert("onMovieAdClosed", m_pShowMovieCallback, result);
}
void onMovieAdEnable(int result) {
  answerAlert("onMovieAdEnable", m_pChkMovieCallback, result);
}
void onProductsResult(int result) {
  answerAlert("onProductsResult", m_pProductsCallback, result);
}
void nativeSocialFinished(int result) {
  answerAlert("nativeSocialFinished", m_pPostShareCallback, result);
}

void onVerifyResult(int result, const PayloadReader& readMap) {
  if (onMainThread()) {
    // The map is read only when someone waits for it.
    if (m_pVerifyCallback.empty()) return;
    IapPayload record = readReport(result, readMap);
    fireVerify(result, record);
    return;
  }
  // The record is filled here without looking at the slot, which belongs to the main thread. The
  // lambda is mutable because fireVerify hands the record on as non-const.
  deliver("onVerifyResult",
          [result, record = readReport(result, readMap)]() mutable { fireVerify(result, record); });
}

void onPurchaseResult(int result, const PayloadReader& readMap) {
  if (onMainThread()) {
    if (m_pPurchaseCallback.empty()) return;
    IapPayload record = readReport(result, readMap);
    firePurchase(result, record);
    return;
  }
  deliver("onPurchaseResult", [result, record = readReport(result, readMap)]() mutable {
    firePurchase(result, record);
  });
}

void onVerifyResult(int result, const std::map<std::string, std::string>* map) {
  onVerifyResult(result, readerOf(map));
}
void onPurchaseResult(int result, const std::map<std::string, std::string>* map) {
  onPurchaseResult(result, readerOf(map));
}

void nativeAppFinished() {
  deliver("nativeAppFinished", [] {
    // Looked up when the closure runs, since a queued one starts later than the host's call. With
    // no engine on the main thread, the handler still runs.
    if (engine::Engine* current = engine::Engine::currentOrNull()) {
      current->director().stopAnimation();
      current->director().end();
    }
    // Copied first: the handler may replace itself.
    std::function<void()> handler = appFinishedHandler();
    if (handler) handler();
  });
}

std::function<void()> setAppFinishedHandler(std::function<void()> handler) {
  std::function<void()> previous = std::move(appFinishedHandler());
  // Assigned straight after the move, which leaves the old function unspecified. An empty handler
  // means nothing is called on finish.
  appFinishedHandler() = std::move(handler);
  return previous;
}

}  // namespace AppBase::HostCallbacks
