/*
 * Sends signed form POSTs to the coin server and keeps what it last confirmed: the parameter texts
 * and the coin balance. Both kinds of request go through post(), which holds the connection until
 * shortly after its handler has run. The signature sent as "r-valid" must come back as the echo of
 * a balance record before ProcesServerStatus lets that record change the balance.
 * EarnAtCurrentPrice chains the two requests and takes its amount from the stored parameters, so
 * those have to be read first. Handlers of an exchange hold the manager itself, while retries,
 * disposals and purchase callbacks look it up again because they can run after a purge.
 */
#include "server/VcManager.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>

#include "core/Notifications.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/scheduler/Scheduler.h"
#include "protocol/Protocol.h"
#include "server/HttpConnection.h"
#include "server/ServerAnswer.h"
#include "server/VcManagerDetail.h"
#include "tapjoy/TapjoyCtrl.h"

namespace {

using vc_detail::addressOf;
using vc_detail::bridge;
using vc_detail::kCannotConnect;
using vc_detail::kUnavailable;

constexpr const char* kLoading = "Loading...";
constexpr const char* kBusyTitle = "処理中";
constexpr const char* kBusyMessage =
    "状況により数分かかる場合があります。\n大切な処理をしておりますので\n"
    "このまましばらくお待ち下さい。";
constexpr const char* kNotEnoughCoins = "コインが足りません。";
constexpr const char* kNotAccepted = "ただいま受け付けできません。\n時間をおいてお試しください。";
constexpr const char* kNothingRestored = "リストア可能なアイテムはありません。";
// This format and the next go through formatted(), so each must keep exactly one %d.
constexpr const char* kRestored = "%d 個のアイテムをリストアしました。";
constexpr const char* kGotCurrency = "%dcoin 獲得しました。";
constexpr float kDisposalDelay = 0.01f;

// Gives the bare pointer without creating the manager, so a late callback can find out that it was
// purged.
VcManager*& instance() {
  static VcManager* vc = nullptr;
  return vc;
}

const std::string& did() {
  return bridge().deviceIdentifier;
}

std::string& baseUrl() {
  static std::string url(protocol::kDefaultBaseUrl);
  return url;
}

// Text beyond 127 bytes is cut off. The Japanese texts take several bytes per character in UTF-8,
// so count bytes when lengthening a format.
std::string formatted(const char* format, int n) {
  char text[128];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

}  // namespace

VcManager* VcManager::sharedInstance() {
  // The pointer is still null while the constructor runs, so nothing called from there may ask for
  // the singleton: that would start a second construction.
  if (!instance()) instance() = new VcManager();
  return instance();
}

void VcManager::purgeSharedInstance() {
  // Exchanges in flight hold completions into this object: they go first.
  HttpConnection::resetSharedClient();
  delete instance();
  instance() = nullptr;
}

VcManager::VcManager() {
  // The offer wall's connection starts with the coin manager.
  TapjoyCtrl::sharedInstance();
  // Through the singleton, not `this`: the bridge may outlive a purged manager.
  bridge().SetPurchaseCallBack([](AppBase::IapPayload* record) {
    if (VcManager* vc = instance(); vc && record) vc->dispatchPurchase(*record);
  });
}

VcManager::~VcManager() = default;

void VcManager::SetServerBaseUrl(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  baseUrl() = std::move(url);
}

const std::string& VcManager::ServerBaseUrl() {
  return baseUrl();
}

// --- connections

void VcManager::post(std::string_view path, const Form& form,
                     std::function<void(int code, const std::string* body)> handler) {
  auto connection = HttpConnection::create();
  HttpConnection* raw = connection.get();
  // The map shares ownership of the connection, keyed by its address, until DisposeConnection
  // erases the entry.
  connections_[raw] = connection;
  // The completion is stored in the connection itself, so it captures the raw pointer: a shared
  // one would form a cycle and the connection would never be freed. The form is turned into body
  // bytes before PostTo returns, so it only has to live through this call.
  connection->PostTo(addressOf(path), nullptr, &form,
                     [this, raw, handler = std::move(handler)](int code, const std::string* body) {
                       // The handler runs first because the body is valid only during this call. A
                       // handler that sends another request gets a connection of its own, so two
                       // entries can exist for a moment.
                       handler(code, body);
                       scheduleDisposal(raw);
                     });
}

void VcManager::scheduleDisposal(HttpConnection* connection) {
  static unsigned serial = 0;
  engine::Engine* e = engine::Engine::currentOrNull();
  // Without an engine there is no scheduler to wait on; the entry then stays until the manager is
  // destroyed.
  if (!e) return;
  // The serial number gives each disposal its own name, so two that finish within the same delay
  // stay separate. The pointer serves only as a map key and is not dereferenced.
  e->scheduler().scheduleOnceGlobal(
      "vc-dispose-" + std::to_string(++serial),
      [connection] {
        if (VcManager* vc = instance()) vc->DisposeConnection(connection);
      },
      kDisposalDelay);
}

void VcManager::DisposeConnection(HttpConnection* connection) {
  // Erasing an address that is not in the map does nothing, so a repeated disposal is harmless.
  if (connection) connections_.erase(connection);
}

// Hashes the device identifier followed by the value, which ties the result to both this device
// and this request.
std::string VcManager::signature(const std::string& value) const {
  std::string out;
  bridge().createSHA1String(did() + value, out);
  return out;
}

void VcManager::trackLog(const char* event, std::map<std::string, std::string> params) const {
  // The map is taken by value so the device identifier can be added; it replaces a "did" the
  // caller may have set.
  params["did"] = did();
  bridge().TrackLog(event, params);
}

// --- parameters and balance

void VcManager::QueryServerParam(std::function<void(bool)> done) {
  ShowBusyIndicator(nullptr, kLoading);
  const std::string afdi = bridge().advertisingId;
  const std::string rValid = signature(afdi);
  post(protocol::kConfirmPath, {{"afdi", afdi}, {"r-valid", rValid}},
       [this, done, rValid](int code, const std::string* body) {
         HideBusyIndicator();
         // Carries `done` along, so it survives any number of retries and runs once an answer is
         // finally accepted.
         auto askAgain = [done] {
           if (VcManager* vc = instance()) vc->QueryServerParam(done);
         };
         rapidjson::Document doc;
         // Parsed even when the exchange failed, because whether the body is JSON decides which
         // alert the player sees.
         const bool json = body && !body->empty() && ServerAnswer::parse(*body, doc);
         if (code != 0 || !body) {
           // An answer that refuses is not a failure to connect.
           ShowNotifyAlert(nullptr, json ? kNotAccepted : kCannotConnect, askAgain);
           return;
         }
         if (!json) {
           ShowNotifyAlert(nullptr, kUnavailable, askAgain);
           return;
         }
         ServerAnswer::Parameters answer = ServerAnswer::parameters(doc);
         // The whole map is replaced: a parameter the new answer lacks is gone. This comes before
         // the callbacks below so that they read the new values.
         serverParams = std::move(answer.params);
         if (answer.value && ProcesServerStatus(*answer.value, rValid) != 0 && onCurrencyChanged) {
           onCurrencyChanged();
         }
         // What shows an amount from the parameters shows the new one.
         if (engine::Engine::currentOrNull()) {
           engine::Engine::current().notificationCenter().post(Notifications::kServerParamsRead);
         }
         if (done) done(true);
       });
}

std::string VcManager::GetServerParam(const std::string& name) const {
  const auto it = serverParams.find(name);
  return it == serverParams.end() ? std::string() : it->second;
}

int VcManager::GetServerParamInt(const std::string& name) const {
  return AppBase::parseLeadingInt(GetServerParam(name).c_str());
}

void VcManager::QueryCurrency(int amount, const char* event, std::function<void(int)> done) {
  // Drops the outcome, so the caller cannot tell a refusal from an applied request that changed
  // nothing: both give 0.
  ReportCurrency(amount, event, [done = std::move(done)](int change, CurrencyOutcome) {
    if (done) done(change);
  });
}

void VcManager::ReportCurrency(int amount, const char* event,
                               std::function<void(int, CurrencyOutcome)> done) {
  if (event) ShowBusyIndicator(nullptr, kLoading);
  const std::string amountText = std::to_string(amount);
  const std::string rValid = signature(amountText);
  post(protocol::kQueryPointPath,
       {{"amount", amountText}, {"event", event ? event : ""}, {"r-valid", rValid}},
       [this, done, rValid](int code, const std::string* body) {
         HideBusyIndicator();
         int change = 0;
         // Each check below narrows this. An empty body or one that is not JSON leaves it at
         // NoConnection; a JSON body makes it at least Refused.
         CurrencyOutcome outcome = CurrencyOutcome::NoConnection;
         rapidjson::Document doc;
         // A server that answered, even with an error status, was reached: only no answer at
         // all is a failure to connect.
         if (body && !body->empty() && ServerAnswer::parse(*body, doc)) {
           outcome = CurrencyOutcome::Refused;
           const auto value = ServerAnswer::text(doc, "value");
           if (code == 0 && value) {
             // The echo is compared here as well because a change of 0 is ambiguous. With a
             // balance of 120, a matching record "00000120" gives 0 and is Applied, while a record
             // with a foreign echo also gives 0 but stays Refused.
             const bool ours = protocol::splitBalanceRecord(*value) &&
                               protocol::splitBalanceRecord(*value)->echo == rValid;
             change = ProcesServerStatus(*value, rValid);
             if (change != 0 && onCurrencyChanged) onCurrencyChanged();
             if (ours) outcome = CurrencyOutcome::Applied;
           } else if (code == 0 && ServerAnswer::member(doc, "result-code")) {
             // Looked at only when the answer has no text "value". Codes other than these two
             // leave the outcome at Refused.
             const int result = ServerAnswer::integer(doc, "result-code");
             if (result == protocol::kPointInsufficient) outcome = CurrencyOutcome::Insufficient;
             if (result == protocol::kPointPriceChanged) outcome = CurrencyOutcome::PriceChanged;
           }
         }
         if (done) done(change, outcome);
       });
}

void VcManager::EarnAtCurrentPrice(const char* parameter,
                                   std::function<std::string(int amount)> eventOf,
                                   std::function<void(int, CurrencyOutcome)> done) {
  // Copied because the callbacks below run long after the caller's pointer may have gone.
  const std::string name = parameter;
  const int amount = GetServerParamInt(name);
  ReportCurrency(amount, eventOf(amount).c_str(),
                 [name, eventOf, done](int change, CurrencyOutcome outcome) {
                   VcManager* vc = instance();
                   if (outcome != CurrencyOutcome::PriceChanged || !vc) {
                     if (done) done(change, outcome);
                     return;
                   }
                   // The operator changed the amount since the launch: the earning is asked
                   // for once more at the amount the server names now.
                   vc->QueryServerParam([name, eventOf, done](bool) {
                     VcManager* again = instance();
                     if (!again) return;
                     const int now = again->GetServerParamInt(name);
                     // `done` is passed on directly, so a second PriceChanged reaches the caller
                     // instead of starting another round. For example, 10 coins are refused, the
                     // parameters now say 20, and 20 is asked for once.
                     again->ReportCurrency(now, eventOf(now).c_str(), done);
                   });
                 });
}

const char* VcManager::RefusalText(CurrencyOutcome outcome) {
  switch (outcome) {
    case CurrencyOutcome::Applied:
      return "";
    case CurrencyOutcome::NoConnection:
      return kCannotConnect;
    case CurrencyOutcome::Insufficient:
      return kNotEnoughCoins;
    case CurrencyOutcome::Refused:
    case CurrencyOutcome::PriceChanged:
      break;
  }
  return kNotAccepted;
}

void VcManager::ShowCurrencyRefusal(CurrencyOutcome outcome) {
  if (outcome == CurrencyOutcome::Applied) return;
  ShowNotifyAlert(nullptr, RefusalText(outcome), {});
}

int VcManager::ProcesServerStatus(const char* value, const char* expectedEcho) {
  // The explicit views select the other overload; passing the plain pointers would call this one
  // again without end. Null counts as empty text.
  return ProcesServerStatus(std::string_view(value ? value : ""),
                            std::string_view(expectedEcho ? expectedEcho : ""));
}

// Returns the difference to the balance held so far: with 150 coins, an accepted "00000120" sets
// 120 and returns -30. A rejected record returns 0 and leaves the balance untouched.
int VcManager::ProcesServerStatus(std::string_view value, std::string_view expectedEcho) {
  // A record too short for the pattern has no echo that could match.
  const auto record = protocol::splitBalanceRecord(value);
  if (!record || record->echo != expectedEcho) return 0;
  // Our server writes eight ASCII digits; anything else ("-9999999", "0000+abc") is no balance.
  const bool digits = record->balance.size() == protocol::kBalanceDigits &&
                      std::all_of(record->balance.begin(), record->balance.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    engine::log(engine::LogLevel::Warning, "VcManager",
                "the server's balance record holds no eight-digit balance; it is ignored");
    return 0;
  }
  const int balance = AppBase::parseLeadingInt(record->balance.c_str());
  const long long change = static_cast<long long>(balance) - currency;
  if (change == 0) return 0;
  currency = balance;
  // Balances are eight characters, so the change always fits.
  return static_cast<int>(change);
}

// --- dialogs

void VcManager::ShowBusyIndicator(const char* title, const char* message) {
  // The standard texts appear only when both arguments are null; if one is given, the other goes
  // to the bridge as null.
  if (!title && !message) {
    bridge().ShowBusyIndicator(kBusyTitle, kBusyMessage);
  } else {
    bridge().ShowBusyIndicator(title, message);
  }
}

void VcManager::HideBusyIndicator() {
  bridge().HideBusyIndicator();
}

void VcManager::ShowNotifyAlert(const char* title, const char* message,
                                std::function<void()> function) {
  bridge().ShowNotifyAlert(title, message, std::move(function));
}

void VcManager::ShowRestoreAlert() {
  const std::string message =
      restoredCount <= 0 ? std::string(kNothingRestored) : formatted(kRestored, restoredCount);
  ShowNotifyAlert(nullptr, message.c_str(), {});
}

void VcManager::ShowGotCurrencyAlert(int coins) {
  ShowNotifyAlert(nullptr, formatted(kGotCurrency, coins).c_str(), {});
}
