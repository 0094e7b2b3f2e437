#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/IapPayload.h"

namespace AppBase {

// The one way from the game to the host: dialogs, store, adverts, shares, device data, local
// notifications. A process-wide singleton made on first use; it asks the host once for the
// device description and keeps it for the run. Main thread only. Answers that come later
// arrive on the main thread through the host's callbacks; a second operation of the same kind
// before the answer replaces the first one's function.
class NativeBridge {
 public:
  using PurchaseCallBack = std::function<void(IapPayload*)>;

  static NativeBridge* sharedInstance();
  virtual ~NativeBridge();
  NativeBridge(const NativeBridge&) = delete;
  NativeBridge& operator=(const NativeBridge&) = delete;

  // The three time texts of the server's headers. Each fills `out` (unchanged when the host has
  // no answer) and returns it.
  std::string GetCurrentDate(std::string& out);
  std::string GetEncBaseDate(std::string& out);
  std::string GetEncryptDate(const char* text, std::string& out);
  // The host's own object, for the Tapjoy SDK; null without a host.
  void* GetActivity();

  void ShowBusyIndicator(const char* title, const char* message);
  void HideBusyIndicator();
  void ShowBrowserView(const char* url, int mode, std::function<void(const char*)> function);
  // An address held with its length. One holding a NUL character is refused (logged): the host
  // would open it cut short. The view is then not shown and the function hears null during the
  // next frame, as for a view closed at once.
  void ShowBrowserView(const std::string& url, int mode, std::function<void(const char*)> function);
  void ShowNameInputView(const char* defaultText, const char* prompt,
                         std::function<void(const char*)> function);
  // The function gets the host's number: 1 confirmed.
  void ShowConfirmAlert(const char* title, const char* message, std::function<void(int)> function);
  void ShowNotifyAlert(const char* title, const char* message, std::function<void()> function);
  // Fills `out` with the host's SHA-1 text of every byte of `text`.
  void createSHA1String(const std::string& text, std::string& out);

  // The receiver of every purchase report.
  void SetPurchaseCallBack(PurchaseCallBack function);
  void GetProduct(const char* productId, IapPayload* record);
  void QueryProducts(const std::vector<std::string>& productIds, std::function<void(int)> function);
  void VerifyProduct(const char* text, std::function<void(IapPayload*)> function);
  void BeginPurchase(const char* productId, const char* seqId);
  void BeginRestore();
  // False, with the player's message in `message`, when the device forbids purchases.
  bool CanMakePurchase(std::string& message);
  // Sends nothing unless both texts are present.
  void CompletePurchase(const char* receipt, const char* signature);
  void GetPurchase(const char* productId, IapPayload* record);
  void TrackLog(const char* event, const std::map<std::string, std::string>& params);

  void CreateAds();
  void ShowBanner(bool show);
  void ShowRectangle(bool show);
  void ShowNative(bool show);
  void ShowInterstitial(std::function<void()> function);
  void ShowAppPromotion(std::function<void()> function);
  void ShowCrossPromotion(std::function<void(int)> function);
  // Pauses the engine and stops its frame loop until the host answers; the answer posts
  // "AppBaseMovieAdCompleted" (boxed bool: watched to the end) and resumes the engine.
  void ShowMovie();
  // The answer posts "AppBaseMovieAdEnabled" (boxed bool: a video can be shown).
  void CheckMovieReady();
  int IsMovieReady();

  void OpenUrl(const char* url);
  // An address holding a NUL character is refused (logged) and nothing is opened.
  void OpenUrl(const std::string& url);
  // A share answered with 1 after a call with `withBonus` sets the bonus-pending flag.
  void ShareToTwitter(const char* text, int stageNo, bool withBonus);
  void ShareToFacebook(const char* text, int stageNo, bool withBonus);
  void ShareToLine(const char* text, int stageNo, bool withBonus);
  bool IsLineEnabled();
  bool IsTwitterEnabled();
  bool IsFacebookEnabled();

  void AppEnterBackground();
  void AppEnterForeground();
  void DebugLog(const char* tag, const char* text);

  // Local reminders: `seconds` from now, one pending per id.
  void ShowLocalNotification(const char* text, int seconds, int id);
  void CancelLocalNotification(int id);

  // Drops the singleton so that the next sharedInstance() reads the host afresh: for tests and
  // for a shell that installs its host after something touched the bridge. The purchase slot is
  // emptied with it.
  static void resetSharedInstance();

 private:
  NativeBridge();
  void forwardPurchase(IapPayload* record);

  PurchaseCallBack purchaseCallback;

 public:
  // The device description, read once at construction; read-only afterwards.
  const std::string appVersion;
  const std::string platform;
  const std::string osVersion;
  const std::string deviceType;
  const std::string deviceIdentifier;
  const std::string advertisingId;
  const std::string deviceLocale;
};

}  // namespace AppBase
