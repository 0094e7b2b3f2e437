#include "bridge/NativeBridge.h"

#include <memory>

#include "bridge/AbsAlertCallback.h"
#include "bridge/AbsPurchaseCallback.h"
#include "bridge/AbsWebViewCallback.h"
#include "bridge/HostCallbacks.h"
#include "bridge/HostLayer.h"
#include "core/SaveKeys.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/UserSettings.h"

namespace AppBase {
namespace {

constexpr const char* kPlatform = "Android";
constexpr const char* kPurchaseLockedMessage =
    "ご利用の端末の機能制限設定によりご購入頂けません。\n端末の設定をご確認ください。";
constexpr const char* kMovieAdCompleted = "AppBaseMovieAdCompleted";
constexpr const char* kMovieAdEnabled = "AppBaseMovieAdEnabled";

std::unique_ptr<NativeBridge>& instance() {
  static std::unique_ptr<NativeBridge> bridge;
  return bridge;
}

std::string read(void (*getter)(std::string&)) {
  std::string text;
  getter(text);
  return text;
}

// One function for the callers that want no argument: the host's number is dropped.
AbsAlertCallback::Function ignoringResult(std::function<void()> function) {
  if (!function) return {};
  return [function = std::move(function)](int) { function(); };
}

void post(const char* name, bool value) {
  if (engine::Engine* current = engine::Engine::currentOrNull()) {
    current->notificationCenter().post(name, value);
  }
}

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

std::unique_ptr<AbsAlertCallback> shareCallback(bool withBonus) {
  return std::make_unique<AbsAlertCallback>([withBonus](int result) {
    if (result != 1 || !withBonus) return;
    engine::SettingsStore& settings = engine::userSettings();
    settings.setBool(SaveKeys::kBonusPending, true);
    if (!settings.flush()) {
      engine::log(engine::LogLevel::Error, "AppBase", "The bonus earned by a share was not saved");
    }
  });
}

}  // namespace

NativeBridge* NativeBridge::sharedInstance() {
  std::unique_ptr<NativeBridge>& bridge = instance();
  if (!bridge) bridge.reset(new NativeBridge());
  return bridge.get();
}

void NativeBridge::resetSharedInstance() {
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
  HostCallbacks::adoptCurrentThreadAsMain();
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

std::string NativeBridge::GetCurrentDate(std::string& out) {
  getCurrentDateJNI(out);
  return out;
}

std::string NativeBridge::GetEncBaseDate(std::string& out) {
  getEncBaseDateJNI(out);
  return out;
}

std::string NativeBridge::GetEncryptDate(const char* text, std::string& out) {
  getEncryptDateJNI(text, out);
  return out;
}

void* NativeBridge::GetActivity() {
  return getActivityJNI();
}

void NativeBridge::ShowBusyIndicator(const char* title, const char* message) {
  showBusyIndicatorJNI(title, message);
}

void NativeBridge::HideBusyIndicator() {
  hideBusyIndicatorJNI();
}

void NativeBridge::ShowBrowserView(const char* url, int mode,
                                   std::function<void(const char*)> function) {
  showBrowserViewJNI(url, mode, std::make_unique<AbsWebViewCallback>(std::move(function)));
}

void NativeBridge::ShowBrowserView(const std::string& url, int mode,
                                   std::function<void(const char*)> function) {
  if (!refusedAddress(url, "ShowBrowserView")) {
    ShowBrowserView(url.c_str(), mode, std::move(function));
    return;
  }
  // The caller waits for the view to close (its buttons are held until then): it hears that now.
  if (function && engine::Engine::currentOrNull()) {
    engine::performOnMainThread([function = std::move(function)] { function(nullptr); });
  }
}

void NativeBridge::ShowNameInputView(const char* defaultText, const char* prompt,
                                     std::function<void(const char*)> function) {
  showNameInputJNI(defaultText, prompt, std::make_unique<AbsWebViewCallback>(std::move(function)));
}

void NativeBridge::ShowConfirmAlert(const char* title, const char* message,
                                    std::function<void(int)> function) {
  showConfirmAlertJNI(title, message, std::make_unique<AbsAlertCallback>(std::move(function)));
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
  purchaseCallback = std::move(function);
}

void NativeBridge::GetProduct(const char* productId, IapPayload* record) {
  getProductJNI(productId, record);
}

void NativeBridge::QueryProducts(const std::vector<std::string>& productIds,
                                 std::function<void(int)> function) {
  queryProductsJNI(productIds, std::make_unique<AbsAlertCallback>(std::move(function)));
}

void NativeBridge::VerifyProduct(const char* text, std::function<void(IapPayload*)> function) {
  verifyProductJNI(text, std::make_unique<AbsPurchaseCallback>(std::move(function)));
}

void NativeBridge::BeginPurchase(const char* productId, const char* seqId) {
  beginPurchaseJNI(productId, seqId);
}

void NativeBridge::BeginRestore() {
  beginRestoreJNI();
}

bool NativeBridge::CanMakePurchase(std::string& message) {
  if (canMakePurchaseJNI()) return true;
  message = kPurchaseLockedMessage;
  return false;
}

void NativeBridge::CompletePurchase(const char* receipt, const char* signature) {
  if (!receipt || !signature) return;
  completePurchaseJNI(receipt, signature);
}

void NativeBridge::GetPurchase(const char* productId, IapPayload* record) {
  getPurchaseJNI(productId, record);
}

void NativeBridge::TrackLog(const char* event, const std::map<std::string, std::string>& params) {
  trackLogJNI(event, params);
}

void NativeBridge::CreateAds() {
  initAdsJNI();
}

void NativeBridge::ShowBanner(bool show) {
  showBannerAdJNI(show);
}

void NativeBridge::ShowRectangle(bool show) {
  showRectangleAdJNI(show);
}

void NativeBridge::ShowNative(bool show) {
  showNativeAdJNI(show);
}

void NativeBridge::ShowInterstitial(std::function<void()> function) {
  showInterstitialJNI(std::make_unique<AbsAlertCallback>(ignoringResult(std::move(function))));
}

void NativeBridge::ShowAppPromotion(std::function<void()> function) {
  showAppPromotionJNI(std::make_unique<AbsAlertCallback>(ignoringResult(std::move(function))));
}

void NativeBridge::ShowCrossPromotion(std::function<void(int)> function) {
  showCrossPromotionJNI(std::make_unique<AbsAlertCallback>(std::move(function)));
}

void NativeBridge::ShowMovie() {
  pauseEngine();
  const bool reached = showMovieJNI(std::make_unique<AbsAlertCallback>([](int result) {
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

int NativeBridge::IsMovieReady() {
  return isMovieReadyJNI();
}

void NativeBridge::OpenUrl(const char* url) {
  openUrlJNI(url);
}

void NativeBridge::OpenUrl(const std::string& url) {
  if (!refusedAddress(url, "OpenUrl")) openUrlJNI(url.c_str());
}

void NativeBridge::ShareToTwitter(const char* text, int stageNo, bool withBonus) {
  postToTwitterJNI(text, stageNo, withBonus, shareCallback(withBonus));
}

void NativeBridge::ShareToFacebook(const char* text, int stageNo, bool withBonus) {
  postToFacebookJNI(text, stageNo, withBonus, shareCallback(withBonus));
}

void NativeBridge::ShareToLine(const char* text, int stageNo, bool withBonus) {
  postToLineJNI(text, stageNo, withBonus, shareCallback(withBonus));
}

bool NativeBridge::IsLineEnabled() {
  return isLineEnabledJNI();
}

bool NativeBridge::IsTwitterEnabled() {
  return isTwitterEnabledJNI();
}

bool NativeBridge::IsFacebookEnabled() {
  return isFacebookEnabledJNI();
}

void NativeBridge::AppEnterBackground() {
  appEnterBackgroundJNI();
}

void NativeBridge::AppEnterForeground() {
  appEnterForegroundJNI();
}

void NativeBridge::DebugLog(const char*, const char*) {}

void NativeBridge::ShowLocalNotification(const char* text, int seconds, int id) {
  showLocalNotificationJNI(text, seconds, id);
}

void NativeBridge::CancelLocalNotification(int id) {
  cancelLocalNotificationJNI(id);
}

}  // namespace AppBase
