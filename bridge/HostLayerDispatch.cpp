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

using AppBase::hostFor;

namespace {
// Looks the method up, stores the callback, then calls: the frame every registering function
// shares.
template <class Slot, class Callback, class Call>
bool registerAndCall(const char* method, Slot& slot, Callback callback, Call call) {
  AppBase::Host* host = hostFor(method);
  if (!host) return false;
  slot.store(std::move(callback));
  call(*host);
  return true;
}
}  // namespace

extern "C" {

void getAppVersionNnmberJNI(std::string& out) {
  if (auto* host = hostFor("getAppVersion")) AppBase::copyText(host->getAppVersion(), out);
}
void getOsVersionNnmberJNI(std::string& out) {
  if (auto* host = hostFor("getOsVersion")) AppBase::copyText(host->getOsVersion(), out);
}
void getDeviceTypeJNI(std::string& out) {
  if (auto* host = hostFor("getDeviceType")) AppBase::copyText(host->getDeviceType(), out);
}
void getDeviceIdentifireJNI(std::string& out) {
  if (auto* host = hostFor("getDeviceIdentifire")) {
    AppBase::copyText(host->getDeviceIdentifire(), out);
  }
}
void getAdvertisingIdJNI(std::string& out) {
  if (auto* host = hostFor("getAdvertisingId")) AppBase::copyText(host->getAdvertisingId(), out);
}
void getDeviceLocaleJNI(std::string& out) {
  if (auto* host = hostFor("getDeviceLocale")) AppBase::copyText(host->getDeviceLocale(), out);
}

void getCurrentDateJNI(std::string& out) {
  if (auto* host = hostFor("getCurrentDate")) AppBase::copyText(host->getCurrentDate(), out);
}
void getEncBaseDateJNI(std::string& out) {
  if (auto* host = hostFor("getEncBaseDate")) AppBase::copyText(host->getEncBaseDate(), out);
}
void getEncryptDateJNI(const char* text, std::string& out) {
  if (auto* host = hostFor("getEncryptDate")) AppBase::copyText(host->getEncryptDate(text), out);
}
void* getActivityJNI() {
  auto* host = hostFor("getActivity");
  return host ? host->getActivity() : nullptr;
}
void createSHA1StringJNI(std::string_view text, std::string& out) {
  if (auto* host = hostFor("createSHA1String")) {
    AppBase::copyText(host->createSHA1String(text), out);
  }
}

void showBusyIndicatorJNI(const char* title, const char* message) {
  if (auto* host = hostFor("showBusyIndicator")) host->showBusyIndicator(title, message);
}
void hideBusyIndicatorJNI() {
  if (auto* host = hostFor("hideBusyIndicator")) host->hideBusyIndicator();
}
bool showBrowserViewJNI(const char* url, int mode, AppBaseWebViewCallbackPtr callback) {
  return registerAndCall("showBrowserView", AppBase::m_pWebViewCallback, std::move(callback),
                         [&](AppBase::Host& host) { host.showBrowserView(url, mode); });
}
bool showNameInputJNI(const char* defaultText, const char* prompt,
                      AppBaseWebViewCallbackPtr callback) {
  return registerAndCall("showNameInput", AppBase::m_pInputCallback, std::move(callback),
                         [&](AppBase::Host& host) { host.showNameInput(defaultText, prompt); });
}
bool showConfirmAlertJNI(const char* title, const char* message, AppBaseAlertCallbackPtr callback) {
  return registerAndCall("showConfirmAlert", AppBase::m_pAlertCallback, std::move(callback),
                         [&](AppBase::Host& host) { host.showConfirmAlert(title, message); });
}
bool showNotifyAlertJNI(const char* title, const char* message, AppBaseAlertCallbackPtr callback) {
  return registerAndCall("showNotifyAlert", AppBase::m_pAlertCallback, std::move(callback),
                         [&](AppBase::Host& host) { host.showNotifyAlert(title, message); });
}

void setPurchaseCallBackJNI(AppBasePurchaseCallbackPtr callback) {
  AppBase::m_pPurchaseCallback.store(std::move(callback));
}
void getProductJNI(const char* productId, AppBase::IapPayload* record) {
  if (auto* host = hostFor("getProduct")) AppBase::copyMap(host->getProduct(productId), record);
}
bool queryProductsJNI(const std::vector<std::string>& productIds,
                      AppBaseAlertCallbackPtr callback) {
  return registerAndCall("queryProducts", AppBase::m_pProductsCallback, std::move(callback),
                         [&](AppBase::Host& host) { host.queryProducts(productIds); });
}
bool verifyProductJNI(const char* text, AppBasePurchaseCallbackPtr callback) {
  return registerAndCall("verifyProduct", AppBase::m_pVerifyCallback, std::move(callback),
                         [&](AppBase::Host& host) { host.verifyProduct(text); });
}
void beginPurchaseJNI(const char* productId, const char* seqId) {
  if (auto* host = hostFor("beginPurchase")) host->beginPurchase(productId, seqId);
}
void beginRestoreJNI() {
  if (auto* host = hostFor("beginRestore")) host->beginRestore();
}
bool canMakePurchaseJNI() {
  auto* host = hostFor("canMakePurchase");
  return host && host->canMakePurchase();
}
void completePurchaseJNI(const char* receipt, const char* signature) {
  if (auto* host = hostFor("completePurchase")) host->completePurchase(receipt, signature);
}
void getPurchaseJNI(const char* productId, AppBase::IapPayload* record) {
  if (auto* host = hostFor("getPurchase")) AppBase::copyMap(host->getPurchase(productId), record);
}
void trackLogJNI(const char* event, const AppBaseStringMap& params) {
  if (auto* host = hostFor("trackLog")) host->trackLog(event, params);
}

void initAdsJNI() {
  if (auto* host = hostFor("initAds")) host->initAds();
}
void showBannerAdJNI(bool show) {
  if (auto* host = hostFor("showBannerAd")) host->showBannerAd(show);
}
void showRectangleAdJNI(bool show) {
  if (auto* host = hostFor("showRectangleAd")) host->showRectangleAd(show);
}
void showNativeAdJNI(bool show) {
  if (auto* host = hostFor("showNativeAd")) host->showNativeAd(show);
}
bool showInterstitialJNI(AppBaseAlertCallbackPtr callback) {
  return registerAndCall("showInterstitial", AppBase::m_pInterstitialCallback, std::move(callback),
                         [](AppBase::Host& host) { host.showInterstitial(); });
}
bool showAppPromotionJNI(AppBaseAlertCallbackPtr callback) {
  return registerAndCall("showAppPromotion", AppBase::m_pAppPromotionCallback, std::move(callback),
                         [](AppBase::Host& host) { host.showAppPromotion(); });
}
bool showCrossPromotionJNI(AppBaseAlertCallbackPtr callback) {
  return registerAndCall("showCrossPromotion", AppBase::m_pAppPromotionCallback,
                         std::move(callback),
                         [](AppBase::Host& host) { host.showCrossPromotion(); });
}
bool showMovieJNI(AppBaseAlertCallbackPtr callback) {
  return registerAndCall("showMovie", AppBase::m_pShowMovieCallback, std::move(callback),
                         [](AppBase::Host& host) { host.showMovie(); });
}
bool checkMovieReadyJNI(AppBaseAlertCallbackPtr callback) {
  return registerAndCall("checkMovieReady", AppBase::m_pChkMovieCallback, std::move(callback),
                         [](AppBase::Host& host) { host.checkMovieReady(); });
}
int isMovieReadyJNI() {
  auto* host = hostFor("isMovieReady");
  return host ? host->isMovieReady() : 0;
}

void openUrlJNI(const char* url) {
  if (auto* host = hostFor("openUrl")) host->openUrl(url);
}
bool postToTwitterJNI(const char* text, int stageNo, bool withBonus,
                      AppBaseAlertCallbackPtr callback) {
  return registerAndCall(
      "postToTwitter", AppBase::m_pPostShareCallback, std::move(callback),
      [&](AppBase::Host& host) { host.postToTwitter(text, stageNo, withBonus); });
}
bool postToFacebookJNI(const char* text, int stageNo, bool withBonus,
                       AppBaseAlertCallbackPtr callback) {
  return registerAndCall(
      "postToFacebook", AppBase::m_pPostShareCallback, std::move(callback),
      [&](AppBase::Host& host) { host.postToFacebook(text, stageNo, withBonus); });
}
bool postToLineJNI(const char* text, int stageNo, bool withBonus,
                   AppBaseAlertCallbackPtr callback) {
  return registerAndCall("postToLine", AppBase::m_pPostShareCallback, std::move(callback),
                         [&](AppBase::Host& host) { host.postToLine(text, stageNo, withBonus); });
}
bool isLineEnabledJNI() {
  auto* host = hostFor("isLineEnabled");
  return host && host->isLineEnabled();
}
bool isTwitterEnabledJNI() {
  auto* host = hostFor("isTwitterEnabled");
  return host && host->isTwitterEnabled();
}
bool isFacebookEnabledJNI() {
  auto* host = hostFor("isFacebookEnabled");
  return host && host->isFacebookEnabled();
}

void appEnterBackgroundJNI() {
  if (auto* host = hostFor("appEnterBackground")) host->appEnterBackground();
}
void appEnterForegroundJNI() {
  if (auto* host = hostFor("appEnterForeground")) host->appEnterForeground();
}

void showLocalNotificationJNI(const char* text, int seconds, int id) {
  if (auto* host = hostFor("showLocalNotification")) host->showLocalNotification(text, seconds, id);
}
void cancelLocalNotificationJNI(int id) {
  if (auto* host = hostFor("cancelLocalNotification")) host->cancelLocalNotification(id);
}

}  // extern "C"
