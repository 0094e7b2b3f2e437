#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/fwd.h>

#include "bridge/IapPayload.h"

class HttpConnection;

// The client of the coin server: the server parameters, the balance the server last confirmed,
// earnings and spendings, and the purchase and restore flow with its saved in-progress record.
// A process-wide singleton made on first use. Main thread only; every completion runs there.
class VcManager {
 public:
  using Form = std::map<std::string, std::string>;

  static VcManager* sharedInstance();
  // Drops the singleton and every exchange in flight (tests; a shell that starts over).
  static void purgeSharedInstance();

  virtual ~VcManager();
  virtual std::function<void()> getOnCurrencyChanged() const { return onCurrencyChanged; }
  virtual void setOnCurrencyChanged(std::function<void()> function) {
    onCurrencyChanged = std::move(function);
  }
  virtual int getCurrency() const { return currency; }

  // Where the forms go: scheme, host and port, without a trailing "/". Defaults to the build
  // setting.
  static void SetServerBaseUrl(std::string url);
  static const std::string& ServerBaseUrl();

  // --- parameters and balance
  // `done(true)` after the first successful answer; failures alert and ask again when the
  // player dismisses the alert.
  void QueryServerParam(std::function<void(bool)> done);
  std::string GetServerParam(const std::string& name) const;
  int GetServerParamInt(const std::string& name) const;
  // Replaces the parameters as a successful answer would (a shell's or a test's own values).
  void SetServerParams(std::map<std::string, std::string> params) {
    serverParams = std::move(params);
  }
  // Reports a change of `amount` coins for `event` (null: none); `done` gets the change of the
  // confirmed balance (0 on any failure).
  void QueryCurrency(int amount, const char* event, std::function<void(int)> done);
  // What became of a reported change.
  enum class CurrencyOutcome {
    Applied,       // the server made it (the change may be 0: a repeated request)
    NoConnection,  // no answer came
    Refused,       // not an earning the server pays now, or an answer that is not ours
    Insufficient,  // a spending the balance cannot cover
    PriceChanged,  // the amount is not the one the server's parameters give now
  };
  // QueryCurrency telling why nothing changed.
  void ReportCurrency(int amount, const char* event,
                      std::function<void(int change, CurrencyOutcome)> done);
  // An earning whose amount is the server parameter `parameter`, its event made from the
  // amount; on a changed amount the parameters are read again and it is asked for once more.
  void EarnAtCurrentPrice(const char* parameter, std::function<std::string(int amount)> eventOf,
                          std::function<void(int change, CurrencyOutcome)> done);
  // The player's text for a change that was not made (empty for Applied), and its alert.
  static const char* RefusalText(CurrencyOutcome outcome);
  void ShowCurrencyRefusal(CurrencyOutcome outcome);
  // Takes the balance out of a record whose echo is `expectedEcho`; returns the change.
  int ProcesServerStatus(const char* value, const char* expectedEcho);
  int ProcesServerStatus(std::string_view value, std::string_view expectedEcho);

  // --- dialogs, through the bridge
  void ShowBusyIndicator(const char* title, const char* message);
  void HideBusyIndicator();
  void ShowNotifyAlert(const char* title, const char* message, std::function<void()> function);
  void ShowRestoreAlert();
  void ShowGotCurrencyAlert(int coins);

  void DisposeConnection(HttpConnection* connection);

  // --- purchases and restores
  void QueryProducts(std::function<void(bool)> done);
  // The shop's entry point; null restores.
  void SelectPurchaseItem(const char* productId);
  void StartPurchase(const std::string& productId);
  void SendSelectedProduct(const std::string& productId);
  void BeginPurchase(const std::string& productId, const std::string& seqId);
  void FinishPurchase(const AppBase::IapPayload& record);
  void FailedPurchase(const AppBase::IapPayload& record);
  void SendPurchaseResult(const AppBase::IapPayload& record);
  void StartRestore();
  void SuccessRestore(const AppBase::IapPayload& record);
  void FinishRestore(const AppBase::IapPayload& record);
  void FailedRestore(const AppBase::IapPayload& record);
  void ProcessRestoreItem();
  void SaveCurrentPurchase(const AppBase::IapPayload& record);
  // The saved in-progress record; none when nothing readable was saved.
  std::unique_ptr<AppBase::IapPayload> GetCurrentPurchase();
  static void AddStringMember(rapidjson::Document& document, const char* name, const char* text);

  // Restore bookkeeping, for the shop and for tests.
  const std::vector<AppBase::IapPayload>& RestoreItems() const { return restoreItems; }
  std::size_t ConnectionsAlive() const { return connections_.size(); }

 private:
  VcManager();
  void dispatchPurchase(const AppBase::IapPayload& record);
  // Posts `form` to the server's `path`; `handler` runs on the completion, after which the
  // connection is disposed of 10 ms later.
  void post(std::string_view path, const Form& form,
            std::function<void(int code, const std::string* body)> handler);
  void scheduleDisposal(HttpConnection* connection);
  std::string signature(const std::string& value) const;
  std::string inProgressKey() const;
  void trackLog(const char* event, std::map<std::string, std::string> params) const;
  std::string currentPurchaseName();

  std::vector<AppBase::IapPayload> restoreItems;
  std::map<std::string, std::string> serverParams;
  int restoredCount = 0;
  int restoreIndex = 0;
  std::function<void()> onCurrencyChanged;
  int currency = 0;

  std::map<HttpConnection*, std::shared_ptr<HttpConnection>> connections_;
};
