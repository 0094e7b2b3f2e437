#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The host methods of the phone's host activity, one row each. Everything that repeats per
// method is made from this table: the AppBase::Host interface and the hosts' declarations, the
// layer functions (bridge/HostLayer.h) and both their implementations (the JNI one's lookups and
// calls among them), the bridge's operations that only forward, and the scripted host's
// recording and default answers. Adding a method is one row here plus
// what each host does with it.
//
// FORWARDED(kind, name, operation, layer, signature, slot, answeredBy, (parameters), (arguments))
//   kind        what the host gives back: Text, Map (a string map read into an IapPayload),
//               Bool, Int, Object (the host's own object), None; or, for a method answered
//               later, the callback object its layer function stores: Alert, WebView, Purchase
//   name        the static method of the host activity (and of AppBase::Host)
//   operation   the AppBase::NativeBridge operation that calls it
//   layer       the layer function, exported under this plain name
//   signature   the method's JNI type signature
//   slot        where the callback object waits (Alert, WebView, Purchase), else none
//   answeredBy  the host callback (AppBase::HostCallbacks) the host answers through, else none
// WRAPPED rows have the same columns; their bridge operation does more than forward and is
// written by hand in NativeBridge.
//
// Texts are UTF-8 and may be null; std::string_view and the lists and maps reach the host whole.
// clang-format off
#define LUMETIDE_HOST_METHODS(FORWARDED, WRAPPED)                                                  \
  /* the device description, read once by the bridge's construction */                           \
  WRAPPED(Text, getAppVersion, appVersion, getAppVersionNnmberJNI, "()Ljava/lang/String;", none,  \
          none, (), ())                                                                            \
  WRAPPED(Text, getOsVersion, osVersion, getOsVersionNnmberJNI, "()Ljava/lang/String;", none,     \
          none, (), ())                                                                            \
  WRAPPED(Text, getDeviceType, deviceType, getDeviceTypeJNI, "()Ljava/lang/String;", none, none,  \
          (), ())                                                                                  \
  WRAPPED(Text, getDeviceIdentifire, deviceIdentifier, getDeviceIdentifireJNI,                    \
          "()Ljava/lang/String;", none, none, (), ())                                              \
  WRAPPED(Text, getAdvertisingId, advertisingId, getAdvertisingIdJNI, "()Ljava/lang/String;",     \
          none, none, (), ())                                                                      \
  WRAPPED(Text, getDeviceLocale, deviceLocale, getDeviceLocaleJNI, "()Ljava/lang/String;", none,  \
          none, (), ())                                                                            \
                                                                                                   \
  /* time texts of the server's headers, the host's object, the SHA-1 text */                     \
  FORWARDED(Text, getCurrentDate, GetCurrentDate, getCurrentDateJNI, "()Ljava/lang/String;",      \
            none, none, (), ())                                                                    \
  FORWARDED(Text, getEncBaseDate, GetEncBaseDate, getEncBaseDateJNI, "()Ljava/lang/String;",      \
            none, none, (), ())                                                                    \
  FORWARDED(Text, getEncryptDate, GetEncryptDate, getEncryptDateJNI,                              \
            "(Ljava/lang/String;)Ljava/lang/String;", none, none, (const char* text), (text))     \
  FORWARDED(Object, getActivity, GetActivity, getActivityJNI, "()Ljava/lang/Object;", none, none, \
            (), ())                                                                                \
  WRAPPED(Text, createSHA1String, createSHA1String, createSHA1StringJNI,                          \
          "(Ljava/lang/String;)Ljava/lang/String;", none, none, (std::string_view text), (text))   \
                                                                                                   \
  /* dialogs */                                                                                    \
  FORWARDED(None, showBusyIndicator, ShowBusyIndicator, showBusyIndicatorJNI,                     \
            "(Ljava/lang/String;Ljava/lang/String;)V", none, none,                                 \
            (const char* title, const char* message), (title, message))                           \
  FORWARDED(None, hideBusyIndicator, HideBusyIndicator, hideBusyIndicatorJNI, "()V", none, none,  \
            (), ())                                                                                \
  FORWARDED(WebView, showBrowserView, ShowBrowserView, showBrowserViewJNI,                        \
            "(Ljava/lang/String;I)V", m_pWebViewCallback, onWebViewResult,                         \
            (const char* url, int mode), (url, mode))                                              \
  FORWARDED(WebView, showNameInput, ShowNameInputView, showNameInputJNI,                          \
            "(Ljava/lang/String;Ljava/lang/String;)V", m_pInputCallback, onInputResult,            \
            (const char* defaultText, const char* prompt), (defaultText, prompt))                 \
  FORWARDED(Alert, showConfirmAlert, ShowConfirmAlert, showConfirmAlertJNI,                       \
            "(Ljava/lang/String;Ljava/lang/String;)V", m_pAlertCallback, onAlertResult,            \
            (const char* title, const char* message), (title, message))                           \
  WRAPPED(Alert, showNotifyAlert, ShowNotifyAlert, showNotifyAlertJNI,                            \
          "(Ljava/lang/String;Ljava/lang/String;)V", m_pAlertCallback, onAlertResult,              \
          (const char* title, const char* message), (title, message))                             \
                                                                                                   \
  /* store */                                                                                      \
  FORWARDED(Map, getProduct, GetProduct, getProductJNI, "(Ljava/lang/String;)Ljava/util/Map;",    \
            none, none, (const char* productId), (productId))                                      \
  FORWARDED(Alert, queryProducts, QueryProducts, queryProductsJNI, "([Ljava/lang/String;)V",      \
            m_pProductsCallback, onProductsResult,                                                 \
            (const std::vector<std::string>& productIds), (productIds))                           \
  FORWARDED(Purchase, verifyProduct, VerifyProduct, verifyProductJNI, "(Ljava/lang/String;)V",    \
            m_pVerifyCallback, onVerifyResult, (const char* text), (text))                         \
  FORWARDED(None, beginPurchase, BeginPurchase, beginPurchaseJNI,                                 \
            "(Ljava/lang/String;Ljava/lang/String;)V", none, onPurchaseResult,                     \
            (const char* productId, const char* seqId), (productId, seqId))                       \
  FORWARDED(None, beginRestore, BeginRestore, beginRestoreJNI, "()V", none, onPurchaseResult, (), \
            ())                                                                                    \
  WRAPPED(Bool, canMakePurchase, CanMakePurchase, canMakePurchaseJNI, "()Z", none, none, (), ())  \
  WRAPPED(None, completePurchase, CompletePurchase, completePurchaseJNI,                          \
          "(Ljava/lang/String;Ljava/lang/String;)V", none, none,                                   \
          (const char* receipt, const char* signature), (receipt, signature))                     \
  FORWARDED(Map, getPurchase, GetPurchase, getPurchaseJNI, "(Ljava/lang/String;)Ljava/util/Map;", \
            none, none, (const char* productId), (productId))                                      \
  FORWARDED(None, trackLog, TrackLog, trackLogJNI, "(Ljava/lang/String;Ljava/util/Map;)V", none,  \
            none, (const char* event, const std::map<std::string, std::string>& params),          \
            (event, params))                                                                       \
                                                                                                   \
  /* adverts and promotions */                                                                     \
  FORWARDED(None, initAds, CreateAds, initAdsJNI, "()V", none, none, (), ())                      \
  FORWARDED(None, showBannerAd, ShowBanner, showBannerAdJNI, "(Z)V", none, none, (bool show),     \
            (show))                                                                                \
  FORWARDED(None, showRectangleAd, ShowRectangle, showRectangleAdJNI, "(Z)V", none, none,         \
            (bool show), (show))                                                                   \
  FORWARDED(None, showNativeAd, ShowNative, showNativeAdJNI, "(Z)V", none, none, (bool show),     \
            (show))                                                                                \
  WRAPPED(Alert, showInterstitial, ShowInterstitial, showInterstitialJNI, "()V",                  \
          m_pInterstitialCallback, onInterstistilClosed, (), ())                                   \
  WRAPPED(Alert, showAppPromotion, ShowAppPromotion, showAppPromotionJNI, "()V",                  \
          m_pAppPromotionCallback, onAppPromotionClosed, (), ())                                   \
  FORWARDED(Alert, showCrossPromotion, ShowCrossPromotion, showCrossPromotionJNI, "()V",          \
            m_pAppPromotionCallback, onAppPromotionClosed, (), ())                                 \
  WRAPPED(Alert, showMovie, ShowMovie, showMovieJNI, "()V", m_pShowMovieCallback,                 \
          onMovieAdClosed, (), ())                                                                 \
  WRAPPED(Alert, checkMovieReady, CheckMovieReady, checkMovieReadyJNI, "()V",                     \
          m_pChkMovieCallback, onMovieAdEnable, (), ())                                            \
  FORWARDED(Int, isMovieReady, IsMovieReady, isMovieReadyJNI, "()I", none, none, (), ())          \
                                                                                                   \
  /* the browser and the social networks */                                                       \
  FORWARDED(None, openUrl, OpenUrl, openUrlJNI, "(Ljava/lang/String;)V", none, none,              \
            (const char* url), (url))                                                              \
  WRAPPED(Alert, postToTwitter, ShareToTwitter, postToTwitterJNI, "(Ljava/lang/String;IZ)V",      \
          m_pPostShareCallback, nativeSocialFinished,                                              \
          (const char* text, int stageNo, bool withBonus), (text, stageNo, withBonus))            \
  WRAPPED(Alert, postToFacebook, ShareToFacebook, postToFacebookJNI, "(Ljava/lang/String;IZ)V",   \
          m_pPostShareCallback, nativeSocialFinished,                                              \
          (const char* text, int stageNo, bool withBonus), (text, stageNo, withBonus))            \
  WRAPPED(Alert, postToLine, ShareToLine, postToLineJNI, "(Ljava/lang/String;IZ)V",               \
          m_pPostShareCallback, nativeSocialFinished,                                              \
          (const char* text, int stageNo, bool withBonus), (text, stageNo, withBonus))            \
  FORWARDED(Bool, isLineEnabled, IsLineEnabled, isLineEnabledJNI, "()Z", none, none, (), ())      \
  FORWARDED(Bool, isTwitterEnabled, IsTwitterEnabled, isTwitterEnabledJNI, "()Z", none, none, (), \
            ())                                                                                    \
  FORWARDED(Bool, isFacebookEnabled, IsFacebookEnabled, isFacebookEnabledJNI, "()Z", none, none,  \
            (), ())                                                                                \
                                                                                                   \
  /* lifecycle and local notifications */                                                          \
  FORWARDED(None, appEnterBackground, AppEnterBackground, appEnterBackgroundJNI, "()V", none,     \
            none, (), ())                                                                          \
  FORWARDED(None, appEnterForeground, AppEnterForeground, appEnterForegroundJNI, "()V", none,     \
            none, (), ())                                                                          \
  FORWARDED(None, showLocalNotification, ShowLocalNotification, showLocalNotificationJNI,         \
            "(Ljava/lang/String;II)V", none, none, (const char* text, int seconds, int id),       \
            (text, seconds, id))                                                                   \
  FORWARDED(None, cancelLocalNotification, CancelLocalNotification, cancelLocalNotificationJNI,   \
            "(I)V", none, none, (int id), (id))
// clang-format on

// --- what the kinds mean for the pieces made from the table

// The host's answer, as AppBase::Host returns it: an empty optional is the host answering null.
#define LUMETIDE_HOST_ANSWER(kind) LUMETIDE_HOST_ANSWER_##kind
#define LUMETIDE_HOST_ANSWER_Text std::optional<std::string>
#define LUMETIDE_HOST_ANSWER_Map std::optional<std::map<std::string, std::string>>
#define LUMETIDE_HOST_ANSWER_Bool bool
#define LUMETIDE_HOST_ANSWER_Int int
#define LUMETIDE_HOST_ANSWER_Object void*
#define LUMETIDE_HOST_ANSWER_None void
#define LUMETIDE_HOST_ANSWER_Alert void
#define LUMETIDE_HOST_ANSWER_WebView void
#define LUMETIDE_HOST_ANSWER_Purchase void

// The head of a layer function: a text fills `out`, a map fills `record`, a method answered
// later takes its callback object and returns whether the host was reached.
#define LUMETIDE_LAYER_FUNCTION(kind, layer, parameters) \
  LUMETIDE_LAYER_FUNCTION_##kind(layer, parameters)
#define LUMETIDE_LAYER_FUNCTION_Text(layer, parameters) \
  void layer LUMETIDE_APPEND(std::string& out, parameters)
#define LUMETIDE_LAYER_FUNCTION_Map(layer, parameters) \
  void layer LUMETIDE_APPEND(AppBase::IapPayload* record, parameters)
#define LUMETIDE_LAYER_FUNCTION_Bool(layer, parameters) bool layer parameters
#define LUMETIDE_LAYER_FUNCTION_Int(layer, parameters) int layer parameters
#define LUMETIDE_LAYER_FUNCTION_Object(layer, parameters) void* layer parameters
#define LUMETIDE_LAYER_FUNCTION_None(layer, parameters) void layer parameters
#define LUMETIDE_LAYER_FUNCTION_Alert(layer, parameters) \
  bool layer LUMETIDE_APPEND(std::unique_ptr<AppBase::AbsAlertCallback> callback, parameters)
#define LUMETIDE_LAYER_FUNCTION_WebView(layer, parameters) \
  bool layer LUMETIDE_APPEND(std::unique_ptr<AppBase::AbsWebViewCallback> callback, parameters)
#define LUMETIDE_LAYER_FUNCTION_Purchase(layer, parameters) \
  bool layer LUMETIDE_APPEND(std::unique_ptr<AppBase::AbsPurchaseCallback> callback, parameters)

// What a layer function's body hands on besides the host's arguments: `out`, `record`, or the
// slot and the callback object.
#define LUMETIDE_LAYER_EXTRAS(kind, slot) LUMETIDE_LAYER_EXTRAS_##kind(slot)
#define LUMETIDE_LAYER_EXTRAS_Text(slot) , out
#define LUMETIDE_LAYER_EXTRAS_Map(slot) , record
#define LUMETIDE_LAYER_EXTRAS_Bool(slot)
#define LUMETIDE_LAYER_EXTRAS_Int(slot)
#define LUMETIDE_LAYER_EXTRAS_Object(slot)
#define LUMETIDE_LAYER_EXTRAS_None(slot)
#define LUMETIDE_LAYER_EXTRAS_Alert(slot) , AppBase::slot, std::move(callback)
#define LUMETIDE_LAYER_EXTRAS_WebView(slot) , AppBase::slot, std::move(callback)
#define LUMETIDE_LAYER_EXTRAS_Purchase(slot) , AppBase::slot, std::move(callback)

// A parameter or argument list with one more at its end: (a, b) -> (a, b, extra); () -> (extra).
#define LUMETIDE_APPEND(extra, parameters) LUMETIDE_APPEND_I(extra, LUMETIDE_UNPACK parameters)
#define LUMETIDE_APPEND_I(extra, ...) LUMETIDE_APPEND_II(extra, __VA_ARGS__)
#define LUMETIDE_APPEND_II(extra, ...) (__VA_ARGS__ __VA_OPT__(, ) extra)
// An argument list after others: (a, b) -> , a, b; () -> nothing.
#define LUMETIDE_THEN(...) __VA_OPT__(, ) __VA_ARGS__
#define LUMETIDE_UNPACK(...) __VA_ARGS__
// For the pieces that leave a row out.
#define LUMETIDE_HOST_METHOD_SKIPPED(...)
