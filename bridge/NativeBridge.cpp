/*
 * Passes the game's requests to the host-layer functions and brings later answers back as function
 * calls or engine notifications. A function that waits for an answer is wrapped in a callback
 * object, which is handed to the host layer together with the request. The purchase callback is
 * different: the constructor registers it once, the destructor takes it out, and it passes reports
 * to whatever receiver is set at that moment. Operations with no logic of their own are generated
 * at the end from the host-method table.
 */
#include "bridge/NativeBridge.h"

#include <memory>

#include "bridge/AbsAlertCallback.h"
#include "bridge/AbsPurchaseCallback.h"
#include "bridge/AbsWebViewCallback.h"
#include "bridge/HostCallbacks.h"
#include "bridge/HostLayer.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/notifications/NotificationCenter.h"

namespace AppBase {
namespace {

constexpr const char* kPlatform = "Android";
constexpr const char* kPurchaseLockedMessage =
    "ご利用の端末の機能制限設定によりご購入頂けません。\n端末の設定をご確認ください。";
constexpr const char* kMovieAdCompleted = "AppBaseMovieAdCompleted";
constexpr const char* kMovieAdEnabled = "AppBaseMovieAdEnabled";

// Holds the singleton. The pointer stays empty until sharedInstance fills it, and
// resetSharedInstance can empty it again.
std::unique_ptr<NativeBridge>& instance() {
  static std::unique_ptr<NativeBridge> bridge;
  return bridge;
}

// Turns an out-parameter getter into a value, so that the constructor can initialise its const
// members. A getter that writes nothing gives an empty text.
std::string read(void (*getter)(std::string&)) {
  std::string text;
  getter(text);
  return text;
}

// One function for the callers that want no argument: the host's number is dropped.
AbsAlertCallback::Function ignoringResult(std::function<void()> function) {
  // An empty function must stay empty: wrapped, it would look callable and throw
  // std::bad_function_call when the answer came.
  if (!function) return {};
  return [function = std::move(function)](int) { function(); };
}

void post(const char* name, bool value) {
  // Without an engine there is nobody to notify, and the answer is dropped.
  if (engine::Engine* current = engine::Engine::currentOrNull()) {
    current->notificationCenter().post(name, value);
  }
}

// ShowMovie's first half; resumeEngine undoes both steps. Both functions do nothing when no engine
// exists.
void pauseEngine() {
  if (engine::Engine* current = engine::Engine::currentOrNull()) {
    current->director().pause();
    current->director().stopAnimation();
  }
}

void resumeEngine() {
  if (engine::Engine* current = engine::Engine::currentOrNull()) {
    current->director().resume();
    current->director().startAnimation();
  }
}

// The host would take an address only up to its first NUL and open another page.
bool refusedAddress(const std::string& url, const char* operation) {
  if (url.find('\0') == std::string::npos) return false;
  engine::log(engine::LogLevel::Warning, "AppBase",
              std::string(operation) + ": the address holds a NUL character and is not opened");
  return true;
}

// Kept outside the bridge object, so the rule outlives any one instance.
std::function<void()>& shareBonusRule() {
  static std::function<void()> rule;
  return rule;
}

std::unique_ptr<AbsAlertCallback> shareCallback(bool withBonus) {
  // The callback captures the flag and not the bridge, so an answer that arrives after
  // resetSharedInstance touches no dead object. The rule is looked up when the answer comes, not
  // when the share starts.
  return std::make_unique<AbsAlertCallback>([withBonus](int result) {
    // Just the result 1 counts as a finished share; 0 or 2 earns nothing.
    if (result != 1 || !withBonus) return;
    // A copy: the rule may install another one while it runs.
    std::function<void()> rule = shareBonusRule();
    if (!rule) {
      engine::log(engine::LogLevel::Warning, "AppBase",
                  "A share finished with a bonus, but no rule says what it earns");
      return;
    }
    rule();
  });
}

}  // namespace

NativeBridge* NativeBridge::sharedInstance() {
  std::unique_ptr<NativeBridge>& bridge = instance();
  // std::make_unique cannot reach the private constructor, hence the plain new.
  if (!bridge) bridge.reset(new NativeBridge());
  return bridge.get();
}

void NativeBridge::resetSharedInstance() {
  // Pointers taken from sharedInstance earlier dangle after this.
  instance().reset();
}

NativeBridge::NativeBridge()
    : appVersion(read(getAppVersionNnmberJNI)),
      platform(kPlatform),
      osVersion(read(getOsVersionNnmberJNI)),
      deviceType(read(getDeviceTypeJNI)),
      deviceIdentifier(read(getDeviceIdentifireJNI)),
      advertisingId(read(getAdvertisingIdJNI)),
      deviceLocale(read(getDeviceLocaleJNI)) {
  // The thread that creates the bridge is adopted as the main one, so the first sharedInstance
  // call has to be made there.
  HostCallbacks::adoptCurrentThreadAsMain();
  // The lambda holds `this`, which is why the destructor must empty the slot. Going through
  // forwardPurchase lets SetPurchaseCallBack change the receiver without registering again.
  setPurchaseCallBackJNI(std::make_unique<AbsPurchaseCallback>(
      [this](IapPayload* record) { forwardPurchase(record); }));
}

NativeBridge::~NativeBridge() {
  setPurchaseCallBackJNI(nullptr);
}

void NativeBridge::forwardPurchase(IapPayload* record) {
  // A copy: the receiver may install another receiver while it runs.
  PurchaseCallBack receiver = purchaseCallback;
  if (receiver) receiver(record);
}

void NativeBridge::ShowBrowserView(const std::string& url, int mode,
                                   std::function<void(const char*)> function) {
  if (!refusedAddress(url, "ShowBrowserView")) {
    // Passing `url` itself would select this same overload again and recurse; the char pointer
    // leads on to the forwarding operation.
    ShowBrowserView(url.c_str(), mode, std::move(function));
    return;
  }
  // The caller waits for the view to close (its buttons are held until then): it hears that now.
  if (function && engine::Engine::currentOrNull()) {
    // Queued instead of called here, so the caller does not hear the answer before this function
    // has returned. With no engine there is no queue, and the function is dropped unheard.
    engine::performOnMainThread([function = std::move(function)] { function(nullptr); });
  }
}

void NativeBridge::ShowNotifyAlert(const char* title, const char* message,
                                   std::function<void()> function) {
  showNotifyAlertJNI(title, message,
                     std::make_unique<AbsAlertCallback>(ignoringResult(std::move(function))));
}

void NativeBridge::createSHA1String(const std::string& text, std::string& out) {
  createSHA1StringJNI(text, out);
}

void NativeBridge::SetPurchaseCallBack(PurchaseCallBack function) {
  // An empty function is allowed: forwardPurchase then drops the reports.
  purchaseCallback = std::move(function);
}

bool NativeBridge::CanMakePurchase(std::string& message) {
  if (canMakePurchaseJNI()) return true;
  // `message` is written on refusal only; when purchases are possible it keeps its old text.
  message = kPurchaseLockedMessage;
  return false;
}

void NativeBridge::CompletePurchase(const char* receipt, const char* signature) {
  // Only null is refused; an empty text is still sent.
  if (!receipt || !signature) return;
  completePurchaseJNI(receipt, signature);
}

void NativeBridge::ShowInterstitial(std::function<void()> function) {
  showInterstitialJNI(std::make_unique<AbsAlertCallback>(ignoringResult(std::move(function))));
}

void NativeBridge::ShowAppPromotion(std::function<void()> function) {
  showAppPromotionJNI(std::make_unique<AbsAlertCallback>(ignoringResult(std::move(function))));
}

void NativeBridge::ShowMovie() {
  // Pausing comes before the request: if the answer arrived first, the later pause would undo its
  // resume and leave the game stopped.
  pauseEngine();
  const bool reached = showMovieJNI(std::make_unique<AbsAlertCallback>([](int result) {
    // The notification is posted before the engine resumes. Any non-zero result is posted as true.
    post(kMovieAdCompleted, result != 0);
    resumeEngine();
  }));
  // No host to play the video means no answer will ever come: the game must not stay frozen.
  if (!reached) resumeEngine();
}

void NativeBridge::CheckMovieReady() {
  checkMovieReadyJNI(
      std::make_unique<AbsAlertCallback>([](int result) { post(kMovieAdEnabled, result != 0); }));
}

void NativeBridge::OpenUrl(const std::string& url) {
  if (!refusedAddress(url, "OpenUrl")) openUrlJNI(url.c_str());
}

void NativeBridge::ShareToTwitter(const char* text, int stageNo, bool withBonus) {
  // The flag goes two ways: to the host with the request, and into the callback that decides about
  // the bonus.
  postToTwitterJNI(text, stageNo, withBonus, shareCallback(withBonus));
}

void NativeBridge::ShareToFacebook(const char* text, int stageNo, bool withBonus) {
  postToFacebookJNI(text, stageNo, withBonus, shareCallback(withBonus));
}

void NativeBridge::ShareToLine(const char* text, int stageNo, bool withBonus) {
  postToLineJNI(text, stageNo, withBonus, shareCallback(withBonus));
}

void NativeBridge::DebugLog(const char*, const char*) {}

void NativeBridge::SetShareBonusRule(std::function<void()> rule) {
  // Shares still waiting for their answer will use the new rule too. An empty function removes the
  // rule.
  shareBonusRule() = std::move(rule);
}

// The forwarding operations: the layer function with the operation's arguments.
#define LUMETIDE_FORWARD_Text(layer, arguments) \
  layer LUMETIDE_APPEND(out, arguments);        \
  return out;
#define LUMETIDE_FORWARD_Map(layer, arguments) layer LUMETIDE_APPEND(record, arguments);
#define LUMETIDE_FORWARD_Bool(layer, arguments) return layer arguments;
#define LUMETIDE_FORWARD_Int(layer, arguments) return layer arguments;
#define LUMETIDE_FORWARD_Object(layer, arguments) return layer arguments;
#define LUMETIDE_FORWARD_None(layer, arguments) layer arguments;
// The function is moved into a callback object of the row's type, and the layer call receives
// ownership of it.
#define LUMETIDE_FORWARD_LATER(Callback, layer, arguments) \
  layer LUMETIDE_APPEND(std::make_unique<Callback>(std::move(function)), arguments);
#define LUMETIDE_FORWARD_Alert(layer, arguments) \
  LUMETIDE_FORWARD_LATER(AbsAlertCallback, layer, arguments)
#define LUMETIDE_FORWARD_WebView(layer, arguments) \
  LUMETIDE_FORWARD_LATER(AbsWebViewCallback, layer, arguments)
#define LUMETIDE_FORWARD_Purchase(layer, arguments) \
  LUMETIDE_FORWARD_LATER(AbsPurchaseCallback, layer, arguments)
// `kind` is pasted into two macro names, one for the head and one for the body. An Int row becomes
// `int NativeBridge::operation parameters { return layer arguments; }`. A new kind therefore needs
// a LUMETIDE_BRIDGE_OPERATION_ macro in the header and a LUMETIDE_FORWARD_ macro here.
#define LUMETIDE_FORWARD(kind, name, operation, layer, signature, slot, answeredBy, parameters, \
                         arguments)                                                             \
  LUMETIDE_BRIDGE_OPERATION(kind, NativeBridge::operation, parameters) {                        \
    LUMETIDE_FORWARD_##kind(layer, arguments)                                                   \
  }
// The class declares its operations from this same table, so declarations and definitions stay in
// step.
LUMETIDE_HOST_METHODS(LUMETIDE_FORWARD, LUMETIDE_HOST_METHOD_SKIPPED)
#undef LUMETIDE_FORWARD

}  // namespace AppBase
