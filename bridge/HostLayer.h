#pragma once

// The layer under `AppBase::NativeBridge`: one plain-named function per host method. The phone
// build links the JNI implementation (bridge/jni); the desktop game and the tests link the one
// that forwards to an installed `AppBase::Host` (bridge/HostLayerDispatch.cpp).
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
#include "bridge/IapPayload.h"

using AppBaseAlertCallbackPtr = std::unique_ptr<AppBase::AbsAlertCallback>;
using AppBaseWebViewCallbackPtr = std::unique_ptr<AppBase::AbsWebViewCallback>;
using AppBasePurchaseCallbackPtr = std::unique_ptr<AppBase::AbsPurchaseCallback>;
using AppBaseStringMap = std::map<std::string, std::string>;

extern "C" {

void getAppVersionNnmberJNI(std::string& out);
void getOsVersionNnmberJNI(std::string& out);
void getDeviceTypeJNI(std::string& out);
void getDeviceIdentifireJNI(std::string& out);
void getAdvertisingIdJNI(std::string& out);
void getDeviceLocaleJNI(std::string& out);

void getCurrentDateJNI(std::string& out);
void getEncBaseDateJNI(std::string& out);
void getEncryptDateJNI(const char* text, std::string& out);
// The host's own object, for the Tapjoy SDK; null without one.
void* getActivityJNI();
// Every byte of `text` goes to the host, NUL characters too.
void createSHA1StringJNI(std::string_view text, std::string& out);

void showBusyIndicatorJNI(const char* title, const char* message);
void hideBusyIndicatorJNI();
bool showBrowserViewJNI(const char* url, int mode, AppBaseWebViewCallbackPtr callback);
bool showNameInputJNI(const char* defaultText, const char* prompt,
                      AppBaseWebViewCallbackPtr callback);
bool showConfirmAlertJNI(const char* title, const char* message, AppBaseAlertCallbackPtr callback);
bool showNotifyAlertJNI(const char* title, const char* message, AppBaseAlertCallbackPtr callback);

// Calls no host method: replaces the object in the purchase slot.
void setPurchaseCallBackJNI(AppBasePurchaseCallbackPtr callback);
void getProductJNI(const char* productId, AppBase::IapPayload* record);
bool queryProductsJNI(const std::vector<std::string>& productIds, AppBaseAlertCallbackPtr callback);
bool verifyProductJNI(const char* text, AppBasePurchaseCallbackPtr callback);
void beginPurchaseJNI(const char* productId, const char* seqId);
void beginRestoreJNI();
bool canMakePurchaseJNI();
void completePurchaseJNI(const char* receipt, const char* signature);
void getPurchaseJNI(const char* productId, AppBase::IapPayload* record);
void trackLogJNI(const char* event, const AppBaseStringMap& params);

void initAdsJNI();
void showBannerAdJNI(bool show);
void showRectangleAdJNI(bool show);
void showNativeAdJNI(bool show);
bool showInterstitialJNI(AppBaseAlertCallbackPtr callback);
bool showAppPromotionJNI(AppBaseAlertCallbackPtr callback);
bool showCrossPromotionJNI(AppBaseAlertCallbackPtr callback);
bool showMovieJNI(AppBaseAlertCallbackPtr callback);
bool checkMovieReadyJNI(AppBaseAlertCallbackPtr callback);
int isMovieReadyJNI();

void openUrlJNI(const char* url);
bool postToTwitterJNI(const char* text, int stageNo, bool withBonus,
                      AppBaseAlertCallbackPtr callback);
bool postToFacebookJNI(const char* text, int stageNo, bool withBonus,
                       AppBaseAlertCallbackPtr callback);
bool postToLineJNI(const char* text, int stageNo, bool withBonus, AppBaseAlertCallbackPtr callback);
bool isLineEnabledJNI();
bool isTwitterEnabledJNI();
bool isFacebookEnabledJNI();

void appEnterBackgroundJNI();
void appEnterForegroundJNI();

void showLocalNotificationJNI(const char* text, int seconds, int id);
void cancelLocalNotificationJNI(int id);

}  // extern "C"
