#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/AbsAlertCallback.h"
#include "bridge/AbsPurchaseCallback.h"
#include "bridge/AbsWebViewCallback.h"
#include "bridge/HostMethods.h"
#include "bridge/IapPayload.h"

// The head of a forwarding operation of the bridge, by the kind of its row.
#define LUMETIDE_BRIDGE_OPERATION(kind, operation, parameters) \
  LUMETIDE_BRIDGE_OPERATION_##kind(operation, parameters)
#define LUMETIDE_BRIDGE_OPERATION_Text(operation, parameters) \
  std::string operation LUMETIDE_APPEND(std::string& out, parameters)
#define LUMETIDE_BRIDGE_OPERATION_Map(operation, parameters) \
  void operation LUMETIDE_APPEND(AppBase::IapPayload* record, parameters)
#define LUMETIDE_BRIDGE_OPERATION_Bool(operation, parameters) bool operation parameters
#define LUMETIDE_BRIDGE_OPERATION_Int(operation, parameters) int operation parameters
#define LUMETIDE_BRIDGE_OPERATION_Object(operation, parameters) void* operation parameters
#define LUMETIDE_BRIDGE_OPERATION_None(operation, parameters) void operation parameters
#define LUMETIDE_BRIDGE_OPERATION_Alert(operation, parameters) \
  void operation LUMETIDE_APPEND(AppBase::AbsAlertCallback::Function function, parameters)
#define LUMETIDE_BRIDGE_OPERATION_WebView(operation, parameters) \
  void operation LUMETIDE_APPEND(AppBase::AbsWebViewCallback::Function function, parameters)
#define LUMETIDE_BRIDGE_OPERATION_Purchase(operation, parameters) \
  void operation LUMETIDE_APPEND(AppBase::AbsPurchaseCallback::Function function, parameters)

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

  // The operations that only forward to their host method, one per FORWARDED row of
  // bridge/HostMethods.h (GetCurrentDate, ShowBanner, QueryProducts ...), with the row's
  // parameters. A text answer fills `out` and is returned (`out` stays as it was when the host
  // has no answer), a map answer is read into `record`, and a method the host answers later
  // takes the function that hears the answer.
#define LUMETIDE_BRIDGE_DECLARATION(kind, name, operation, layer, signature, slot, answeredBy, \
                                    parameters, arguments)                                     \
  LUMETIDE_BRIDGE_OPERATION(kind, operation, parameters);
  LUMETIDE_HOST_METHODS(LUMETIDE_BRIDGE_DECLARATION, LUMETIDE_HOST_METHOD_SKIPPED)
#undef LUMETIDE_BRIDGE_DECLARATION

  // An address held with its length. One holding a NUL character is refused (logged): the host
  // would open it cut short. The view is then not shown and the function hears null during the
  // next frame, as for a view closed at once.
  void ShowBrowserView(const std::string& url, int mode, std::function<void(const char*)> function);
  void ShowNotifyAlert(const char* title, const char* message, std::function<void()> function);
  // Fills `out` with the host's SHA-1 text of every byte of `text`.
  void createSHA1String(const std::string& text, std::string& out);

  // The receiver of every purchase report.
  void SetPurchaseCallBack(PurchaseCallBack function);
  // False, with the player's message in `message`, when the device forbids purchases.
  bool CanMakePurchase(std::string& message);
  // Sends nothing unless both texts are present.
  void CompletePurchase(const char* receipt, const char* signature);

  void ShowInterstitial(std::function<void()> function);
  void ShowAppPromotion(std::function<void()> function);
  // Pauses the engine and stops its frame loop until the host answers; the answer posts
  // "AppBaseMovieAdCompleted" (boxed bool: watched to the end) and resumes the engine.
  void ShowMovie();
  // The answer posts "AppBaseMovieAdEnabled" (boxed bool: a video can be shown).
  void CheckMovieReady();

  // An address holding a NUL character is refused (logged) and nothing is opened.
  void OpenUrl(const std::string& url);
  // A share answered with 1 after a call with `withBonus` runs the game's share-bonus rule.
  void ShareToTwitter(const char* text, int stageNo, bool withBonus);
  void ShareToFacebook(const char* text, int stageNo, bool withBonus);
  void ShareToLine(const char* text, int stageNo, bool withBonus);
  // What a finished bonus share earns: the game installs it at launch. Process-wide, kept across
  // resetSharedInstance; without one such a share earns nothing (logged).
  static void SetShareBonusRule(std::function<void()> rule);

  void DebugLog(const char* tag, const char* text);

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
