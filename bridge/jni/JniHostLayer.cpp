// The bridge's layer on the phone: each function finds its static method of the host activity
// afresh, stores the callback object in its slot, calls the host and releases every local
// reference it made.
#include <jni.h>

#include <string>
#include <string_view>
#include <vector>

#include "bridge/CallbackSlots.h"
#include "bridge/HostLayer.h"
#include "bridge/jni/JniEnvironment.h"
#include "bridge/jni/JniPayload.h"

namespace {

using AppBase::jni::HostMethod;
using AppBase::jni::LocalRef;

constexpr const char* kStringResult = "()Ljava/lang/String;";
constexpr const char* kStringToString = "(Ljava/lang/String;)Ljava/lang/String;";
constexpr const char* kTwoStrings = "(Ljava/lang/String;Ljava/lang/String;)V";
constexpr const char* kNoArguments = "()V";
constexpr const char* kFlag = "(Z)V";
constexpr const char* kBooleanResult = "()Z";
constexpr const char* kStringToMap = "(Ljava/lang/String;)Ljava/util/Map;";
constexpr const char* kShare = "(Ljava/lang/String;IZ)V";

// Host strings made for one call, released when the call is over.
class CallStrings {
 public:
  explicit CallStrings(JNIEnv* env) : env_(env) {}
  ~CallStrings() {
    for (jobject made : made_) env_->DeleteLocalRef(made);
  }
  CallStrings(const CallStrings&) = delete;
  CallStrings& operator=(const CallStrings&) = delete;

  jstring make(const char* text) {
    jstring made = AppBase::jni::newHostString(env_, text);
    if (made) made_.push_back(made);
    return made;
  }
  jstring make(std::string_view text) {
    jstring made = AppBase::jni::newHostString(env_, text);
    if (made) made_.push_back(made);
    return made;
  }

 private:
  JNIEnv* env_;
  std::vector<jobject> made_;
};

void copyTextResult(const HostMethod& method, jobject result, std::string& out) {
  LocalRef held(method.env(), result);
  method.checkException();
  if (auto text = AppBase::jni::hostStringText(method.env(), static_cast<jstring>(result))) {
    out = std::move(*text);
  }
}

void stringGetter(const char* name, std::string& out) {
  HostMethod method(name, kStringResult);
  if (!method) return;
  copyTextResult(method, method.env()->CallStaticObjectMethod(method.hostClass(), method.id()),
                 out);
}

void noArguments(const char* name) {
  HostMethod method(name, kNoArguments);
  if (!method) return;
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id());
  method.checkException();
}

void flag(const char* name, bool on) {
  HostMethod method(name, kFlag);
  if (!method) return;
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), static_cast<jboolean>(on));
  method.checkException();
}

bool booleanQuery(const char* name) {
  HostMethod method(name, kBooleanResult);
  if (!method) return false;
  const jboolean answer = method.env()->CallStaticBooleanMethod(method.hostClass(), method.id());
  method.checkException();
  return answer != JNI_FALSE;
}

void twoStrings(const char* name, const char* first, const char* second) {
  HostMethod method(name, kTwoStrings);
  if (!method) return;
  CallStrings strings(method.env());
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), strings.make(first),
                                     strings.make(second));
  method.checkException();
}

template <class Slot, class Callback>
bool twoStringsWithCallback(const char* name, const char* first, const char* second, Slot& slot,
                            Callback callback) {
  HostMethod method(name, kTwoStrings);
  if (!method) return false;
  slot.store(std::move(callback));
  CallStrings strings(method.env());
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), strings.make(first),
                                     strings.make(second));
  method.checkException();
  return true;
}

bool noArgumentsWithCallback(const char* name,
                             AppBase::CallbackSlot<AppBase::AbsAlertCallback>& slot,
                             AppBaseAlertCallbackPtr callback) {
  HostMethod method(name, kNoArguments);
  if (!method) return false;
  slot.store(std::move(callback));
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id());
  method.checkException();
  return true;
}

bool share(const char* name, const char* text, int stageNo, bool withBonus,
           AppBaseAlertCallbackPtr callback) {
  HostMethod method(name, kShare);
  if (!method) return false;
  AppBase::m_pPostShareCallback.store(std::move(callback));
  CallStrings strings(method.env());
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), strings.make(text),
                                     static_cast<jint>(stageNo), static_cast<jboolean>(withBonus));
  method.checkException();
  return true;
}

void mapQuery(const char* name, const char* productId, AppBase::IapPayload* record) {
  HostMethod method(name, kStringToMap);
  if (!method) return;
  CallStrings strings(method.env());
  LocalRef map(method.env(), method.env()->CallStaticObjectMethod(method.hostClass(), method.id(),
                                                                  strings.make(productId)));
  method.checkException();
  AppBase::readPayloadMap(method.env(), map.get(), record);
}

}  // namespace

extern "C" {

void getAppVersionNnmberJNI(std::string& out) {
  stringGetter("getAppVersion", out);
}
void getOsVersionNnmberJNI(std::string& out) {
  stringGetter("getOsVersion", out);
}
void getDeviceTypeJNI(std::string& out) {
  stringGetter("getDeviceType", out);
}
void getDeviceIdentifireJNI(std::string& out) {
  stringGetter("getDeviceIdentifire", out);
}
void getAdvertisingIdJNI(std::string& out) {
  stringGetter("getAdvertisingId", out);
}
void getDeviceLocaleJNI(std::string& out) {
  stringGetter("getDeviceLocale", out);
}

void getCurrentDateJNI(std::string& out) {
  stringGetter("getCurrentDate", out);
}
void getEncBaseDateJNI(std::string& out) {
  stringGetter("getEncBaseDate", out);
}
void getEncryptDateJNI(const char* text, std::string& out) {
  HostMethod method("getEncryptDate", kStringToString);
  if (!method) return;
  CallStrings strings(method.env());
  copyTextResult(
      method,
      method.env()->CallStaticObjectMethod(method.hostClass(), method.id(), strings.make(text)),
      out);
}

void* getActivityJNI() {
  HostMethod method("getActivity", "()Ljava/lang/Object;");
  if (!method) return nullptr;
  // Handed back unchanged: a local reference, valid for the native call now running.
  jobject activity = method.env()->CallStaticObjectMethod(method.hostClass(), method.id());
  method.checkException();
  return activity;
}

void createSHA1StringJNI(std::string_view text, std::string& out) {
  HostMethod method("createSHA1String", kStringToString);
  if (!method) return;
  CallStrings strings(method.env());
  copyTextResult(
      method,
      method.env()->CallStaticObjectMethod(method.hostClass(), method.id(), strings.make(text)),
      out);
}

void showBusyIndicatorJNI(const char* title, const char* message) {
  twoStrings("showBusyIndicator", title, message);
}
void hideBusyIndicatorJNI() {
  noArguments("hideBusyIndicator");
}

bool showBrowserViewJNI(const char* url, int mode, AppBaseWebViewCallbackPtr callback) {
  HostMethod method("showBrowserView", "(Ljava/lang/String;I)V");
  if (!method) return false;
  AppBase::m_pWebViewCallback.store(std::move(callback));
  CallStrings strings(method.env());
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), strings.make(url),
                                     static_cast<jint>(mode));
  method.checkException();
  return true;
}

bool showNameInputJNI(const char* defaultText, const char* prompt,
                      AppBaseWebViewCallbackPtr callback) {
  return twoStringsWithCallback("showNameInput", defaultText, prompt, AppBase::m_pInputCallback,
                                std::move(callback));
}
bool showConfirmAlertJNI(const char* title, const char* message, AppBaseAlertCallbackPtr callback) {
  return twoStringsWithCallback("showConfirmAlert", title, message, AppBase::m_pAlertCallback,
                                std::move(callback));
}
bool showNotifyAlertJNI(const char* title, const char* message, AppBaseAlertCallbackPtr callback) {
  return twoStringsWithCallback("showNotifyAlert", title, message, AppBase::m_pAlertCallback,
                                std::move(callback));
}

void setPurchaseCallBackJNI(AppBasePurchaseCallbackPtr callback) {
  AppBase::m_pPurchaseCallback.store(std::move(callback));
}

void getProductJNI(const char* productId, AppBase::IapPayload* record) {
  mapQuery("getProduct", productId, record);
}

bool queryProductsJNI(const std::vector<std::string>& productIds,
                      AppBaseAlertCallbackPtr callback) {
  HostMethod method("queryProducts", "([Ljava/lang/String;)V");
  if (!method) return false;
  AppBase::m_pProductsCallback.store(std::move(callback));
  JNIEnv* env = method.env();
  LocalRef stringClass(env, env->FindClass("java/lang/String"));
  if (!stringClass.get()) {
    AppBase::jni::clearException(env, "queryProducts");
    return true;
  }
  LocalRef array(env, env->NewObjectArray(static_cast<jsize>(productIds.size()),
                                          static_cast<jclass>(stringClass.get()), nullptr));
  if (!array.get()) {
    AppBase::jni::clearException(env, "queryProducts");
    return true;
  }
  for (std::size_t i = 0; i < productIds.size(); ++i) {
    LocalRef element(env, AppBase::jni::newHostString(env, std::string_view(productIds[i])));
    env->SetObjectArrayElement(static_cast<jobjectArray>(array.get()), static_cast<jsize>(i),
                               element.get());
  }
  env->CallStaticVoidMethod(method.hostClass(), method.id(), array.get());
  method.checkException();
  return true;
}

bool verifyProductJNI(const char* text, AppBasePurchaseCallbackPtr callback) {
  HostMethod method("verifyProduct", "(Ljava/lang/String;)V");
  if (!method) return false;
  AppBase::m_pVerifyCallback.store(std::move(callback));
  CallStrings strings(method.env());
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), strings.make(text));
  method.checkException();
  return true;
}

void beginPurchaseJNI(const char* productId, const char* seqId) {
  twoStrings("beginPurchase", productId, seqId);
}
void beginRestoreJNI() {
  noArguments("beginRestore");
}
bool canMakePurchaseJNI() {
  return booleanQuery("canMakePurchase");
}
void completePurchaseJNI(const char* receipt, const char* signature) {
  twoStrings("completePurchase", receipt, signature);
}
void getPurchaseJNI(const char* productId, AppBase::IapPayload* record) {
  mapQuery("getPurchase", productId, record);
}

void trackLogJNI(const char* event, const AppBaseStringMap& params) {
  HostMethod method("trackLog", "(Ljava/lang/String;Ljava/util/Map;)V");
  if (!method) return;
  JNIEnv* env = method.env();
  CallStrings strings(env);
  jstring hostEvent = strings.make(event);

  jobject map = nullptr;
  LocalRef mapClass(env, env->FindClass("java/util/HashMap"));
  jmethodID constructor =
      mapClass.get() ? env->GetMethodID(static_cast<jclass>(mapClass.get()), "<init>", "(I)V")
                     : nullptr;
  if (!constructor) {
    env->ExceptionClear();
  } else {
    map = env->NewObject(static_cast<jclass>(mapClass.get()), constructor,
                         static_cast<jint>(params.size()));
    AppBase::jni::clearException(env, "HashMap");
  }
  LocalRef heldMap(env, map);
  if (map) {
    LocalRef mapInterface(env, env->FindClass("java/util/Map"));
    jmethodID put = mapInterface.get()
                        ? env->GetMethodID(static_cast<jclass>(mapInterface.get()), "put",
                                           "(Ljava/lang/Object;Ljava/lang/"
                                           "Object;)Ljava/lang/Object;")
                        : nullptr;
    if (!put) env->ExceptionClear();
    for (const auto& [key, value] : params) {
      if (!put) break;
      LocalRef hostKey(env, AppBase::jni::newHostString(env, std::string_view(key)));
      LocalRef hostValue(env, AppBase::jni::newHostString(env, std::string_view(value)));
      LocalRef previous(env, env->CallObjectMethod(map, put, hostKey.get(), hostValue.get()));
      AppBase::jni::clearException(env, "Map.put");
    }
  }
  env->CallStaticVoidMethod(method.hostClass(), method.id(), hostEvent, map);
  method.checkException();
}

void initAdsJNI() {
  noArguments("initAds");
}
void showBannerAdJNI(bool show) {
  flag("showBannerAd", show);
}
void showRectangleAdJNI(bool show) {
  flag("showRectangleAd", show);
}
void showNativeAdJNI(bool show) {
  flag("showNativeAd", show);
}
bool showInterstitialJNI(AppBaseAlertCallbackPtr callback) {
  return noArgumentsWithCallback("showInterstitial", AppBase::m_pInterstitialCallback,
                                 std::move(callback));
}
bool showAppPromotionJNI(AppBaseAlertCallbackPtr callback) {
  return noArgumentsWithCallback("showAppPromotion", AppBase::m_pAppPromotionCallback,
                                 std::move(callback));
}
bool showCrossPromotionJNI(AppBaseAlertCallbackPtr callback) {
  return noArgumentsWithCallback("showCrossPromotion", AppBase::m_pAppPromotionCallback,
                                 std::move(callback));
}
bool showMovieJNI(AppBaseAlertCallbackPtr callback) {
  return noArgumentsWithCallback("showMovie", AppBase::m_pShowMovieCallback, std::move(callback));
}
bool checkMovieReadyJNI(AppBaseAlertCallbackPtr callback) {
  return noArgumentsWithCallback("checkMovieReady", AppBase::m_pChkMovieCallback,
                                 std::move(callback));
}
int isMovieReadyJNI() {
  HostMethod method("isMovieReady", "()I");
  if (!method) return 0;
  const jint answer = method.env()->CallStaticIntMethod(method.hostClass(), method.id());
  if (AppBase::jni::clearException(method.env(), "isMovieReady")) return 0;
  return answer;
}

void openUrlJNI(const char* url) {
  HostMethod method("openUrl", "(Ljava/lang/String;)V");
  if (!method) return;
  CallStrings strings(method.env());
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), strings.make(url));
  method.checkException();
}

bool postToTwitterJNI(const char* text, int stageNo, bool withBonus,
                      AppBaseAlertCallbackPtr callback) {
  return share("postToTwitter", text, stageNo, withBonus, std::move(callback));
}
bool postToFacebookJNI(const char* text, int stageNo, bool withBonus,
                       AppBaseAlertCallbackPtr callback) {
  return share("postToFacebook", text, stageNo, withBonus, std::move(callback));
}
bool postToLineJNI(const char* text, int stageNo, bool withBonus,
                   AppBaseAlertCallbackPtr callback) {
  return share("postToLine", text, stageNo, withBonus, std::move(callback));
}
bool isLineEnabledJNI() {
  return booleanQuery("isLineEnabled");
}
bool isTwitterEnabledJNI() {
  return booleanQuery("isTwitterEnabled");
}
bool isFacebookEnabledJNI() {
  return booleanQuery("isFacebookEnabled");
}

void appEnterBackgroundJNI() {
  noArguments("appEnterBackground");
}
void appEnterForegroundJNI() {
  noArguments("appEnterForeground");
}

void showLocalNotificationJNI(const char* text, int seconds, int id) {
  HostMethod method("showLocalNotification", "(Ljava/lang/String;II)V");
  if (!method) return;
  CallStrings strings(method.env());
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), strings.make(text),
                                     static_cast<jint>(seconds), static_cast<jint>(id));
  method.checkException();
}

void cancelLocalNotificationJNI(int id) {
  HostMethod method("cancelLocalNotification", "(I)V");
  if (!method) return;
  method.env()->CallStaticVoidMethod(method.hostClass(), method.id(), static_cast<jint>(id));
  method.checkException();
}

}  // extern "C"
