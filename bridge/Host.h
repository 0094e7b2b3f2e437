#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AppBase {

// A host written in C++ (the desktop host, the scripted test host): the host methods of the
// phone's host activity, one virtual per method, with the same arguments. The bridge's layer
// (bridge/HostLayerDispatch.cpp) stores callback objects in their slots before it calls a method
// here, so a host may answer from inside the call; answers go through AppBase::HostCallbacks.
// Texts are UTF-8 and may be null where the phone host may receive null. An empty optional is
// the host answering null.
class Host {
 public:
  using StringMap = std::map<std::string, std::string>;

  virtual ~Host();

  // Whether the host offers a method, by its name on the host activity ("isLineEnabled").
  // A method it lacks is never called: the operation does nothing and logs the lookup failure.
  virtual bool provides(std::string_view method) const;

  virtual std::optional<std::string> getAppVersion() = 0;
  virtual std::optional<std::string> getOsVersion() = 0;
  virtual std::optional<std::string> getDeviceType() = 0;
  virtual std::optional<std::string> getDeviceIdentifire() = 0;
  virtual std::optional<std::string> getAdvertisingId() = 0;
  virtual std::optional<std::string> getDeviceLocale() = 0;

  virtual std::optional<std::string> getCurrentDate() = 0;
  virtual std::optional<std::string> getEncBaseDate() = 0;
  virtual std::optional<std::string> getEncryptDate(const char* text) = 0;
  virtual void* getActivity() = 0;
  // The whole text, NUL characters included.
  virtual std::optional<std::string> createSHA1String(std::string_view text) = 0;

  virtual void showBusyIndicator(const char* title, const char* message) = 0;
  virtual void hideBusyIndicator() = 0;
  virtual void showBrowserView(const char* url, int mode) = 0;
  virtual void showNameInput(const char* defaultText, const char* prompt) = 0;
  virtual void showConfirmAlert(const char* title, const char* message) = 0;
  virtual void showNotifyAlert(const char* title, const char* message) = 0;

  virtual std::optional<StringMap> getProduct(const char* productId) = 0;
  virtual void queryProducts(const std::vector<std::string>& productIds) = 0;
  virtual void verifyProduct(const char* text) = 0;
  virtual void beginPurchase(const char* productId, const char* seqId) = 0;
  virtual void beginRestore() = 0;
  virtual bool canMakePurchase() = 0;
  virtual void completePurchase(const char* receipt, const char* signature) = 0;
  virtual std::optional<StringMap> getPurchase(const char* productId) = 0;
  virtual void trackLog(const char* event, const StringMap& params) = 0;

  virtual void initAds() = 0;
  virtual void showBannerAd(bool show) = 0;
  virtual void showRectangleAd(bool show) = 0;
  virtual void showNativeAd(bool show) = 0;
  virtual void showInterstitial() = 0;
  virtual void showAppPromotion() = 0;
  virtual void showCrossPromotion() = 0;
  virtual void showMovie() = 0;
  virtual void checkMovieReady() = 0;
  virtual int isMovieReady() = 0;

  virtual void openUrl(const char* url) = 0;
  virtual void postToTwitter(const char* text, int stageNo, bool withBonus) = 0;
  virtual void postToFacebook(const char* text, int stageNo, bool withBonus) = 0;
  virtual void postToLine(const char* text, int stageNo, bool withBonus) = 0;
  virtual bool isLineEnabled() = 0;
  virtual bool isTwitterEnabled() = 0;
  virtual bool isFacebookEnabled() = 0;

  virtual void appEnterBackground() = 0;
  virtual void appEnterForeground() = 0;

  virtual void showLocalNotification(const char* text, int seconds, int id) = 0;
  virtual void cancelLocalNotification(int id) = 0;
};

// Makes `host` the one the bridge's layer talks to and returns the one before (not owned; the
// host must outlive its installation). Null leaves the bridge without a host: every operation
// then does nothing, as with a host that lacks every method.
Host* installHost(Host* host);
Host* installedHost();

}  // namespace AppBase
