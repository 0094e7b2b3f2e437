#include "server/VcManager.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/Notifications.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/storage/UserSettings.h"
#include "protocol/Protocol.h"
#include "server/Base64.h"
#include "server/HttpConnection.h"
#include "server/ServerAnswer.h"
#include "tapjoy/TapjoyCtrl.h"

namespace {

constexpr const char* kTag = "VcManager";
constexpr const char* kLoading = "Loading...";
constexpr const char* kBusyTitle = "処理中";
constexpr const char* kBusyMessage =
    "状況により数分かかる場合があります。\n大切な処理をしておりますので\n"
    "このまましばらくお待ち下さい。";
constexpr const char* kCannotConnect =
    "サーバーに接続できません。\nしばらく経ってからお試しください。";
constexpr const char* kNotEnoughCoins = "コインが足りません。";
constexpr const char* kNotAccepted = "ただいま受け付けできません。\n時間をおいてお試しください。";
constexpr const char* kUnavailable = "現在ご利用できません。\nしばらく経ってから再度お試し下さい。";
constexpr const char* kPurchased = "購入処理が完了しました。";
constexpr const char* kNotPurchased = "購入できません。";
constexpr const char* kNothingRestored = "リストア可能なアイテムはありません。";
constexpr const char* kRestored = "%d 個のアイテムをリストアしました。";
constexpr const char* kGotCurrency = "%dcoin 獲得しました。";
constexpr const char* kInProgressName = "inprogress_item";
constexpr float kDisposalDelay = 0.01f;

VcManager*& instance() {
  static VcManager* vc = nullptr;
  return vc;
}

AppBase::NativeBridge& bridge() {
  return *AppBase::NativeBridge::sharedInstance();
}

const std::string& did() {
  return bridge().deviceIdentifier;
}

std::string& baseUrl() {
  static std::string url(protocol::kDefaultBaseUrl);
  return url;
}

std::string addressOf(std::string_view path) {
  return baseUrl() + std::string(path);
}

std::string formatted(const char* format, int n) {
  char text[128];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

}  // namespace

VcManager* VcManager::sharedInstance() {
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
  connections_[raw] = connection;
  connection->PostTo(addressOf(path), nullptr, &form,
                     [this, raw, handler = std::move(handler)](int code, const std::string* body) {
                       handler(code, body);
                       scheduleDisposal(raw);
                     });
}

void VcManager::scheduleDisposal(HttpConnection* connection) {
  static unsigned serial = 0;
  engine::Engine* e = engine::Engine::currentOrNull();
  if (!e) return;
  e->scheduler().scheduleOnceGlobal(
      "vc-dispose-" + std::to_string(++serial),
      [connection] {
        if (VcManager* vc = instance()) vc->DisposeConnection(connection);
      },
      kDisposalDelay);
}

void VcManager::DisposeConnection(HttpConnection* connection) {
  if (connection) connections_.erase(connection);
}

std::string VcManager::signature(const std::string& value) const {
  std::string out;
  bridge().createSHA1String(did() + value, out);
  return out;
}

void VcManager::trackLog(const char* event, std::map<std::string, std::string> params) const {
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
         auto askAgain = [done] {
           if (VcManager* vc = instance()) vc->QueryServerParam(done);
         };
         rapidjson::Document doc;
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
         serverParams = std::move(answer.params);
         if (answer.value && ProcesServerStatus(*answer.value, rValid) != 0 && onCurrencyChanged) {
           onCurrencyChanged();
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
         CurrencyOutcome outcome = CurrencyOutcome::NoConnection;
         rapidjson::Document doc;
         // A server that answered, even with an error status, was reached: only no answer at
         // all is a failure to connect.
         if (body && !body->empty() && ServerAnswer::parse(*body, doc)) {
           outcome = CurrencyOutcome::Refused;
           const auto value = ServerAnswer::text(doc, "value");
           if (code == 0 && value) {
             const bool ours = protocol::splitBalanceRecord(*value) &&
                               protocol::splitBalanceRecord(*value)->echo == rValid;
             change = ProcesServerStatus(*value, rValid);
             if (change != 0 && onCurrencyChanged) onCurrencyChanged();
             if (ours) outcome = CurrencyOutcome::Applied;
           } else if (code == 0 && ServerAnswer::member(doc, "result-code")) {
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
  return ProcesServerStatus(std::string_view(value ? value : ""),
                            std::string_view(expectedEcho ? expectedEcho : ""));
}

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

// --- purchases

void VcManager::dispatchPurchase(const AppBase::IapPayload& record) {
  switch (record.Result) {
    case 0:
      FinishPurchase(record);
      break;
    case 1:
    case 2:
      FailedPurchase(record);
      break;
    case 3:
      SuccessRestore(record);
      break;
    case 4:
      FinishRestore(record);
      break;
    case 5:
      FailedRestore(record);
      break;
    case 6:
      if (engine::Engine::currentOrNull()) {
        engine::Engine::current().notificationCenter().post(Notifications::kUpdateShop);
      }
      break;
    default:
      break;
  }
}

void VcManager::QueryProducts(std::function<void(bool)> done) {
  std::string key;
  const std::string pkey = GetServerParam("pkey");
  int length = 0;
  if (auto decoded = Base64::DecodeFromBase64(pkey.c_str(), &length)) {
    key.assign(reinterpret_cast<const char*>(decoded.get()), static_cast<std::size_t>(length));
  }
  bridge().QueryProducts({key, GetServerParam("phash")}, [done](int) {
    if (done) done(true);
  });
}

void VcManager::SelectPurchaseItem(const char* productId) {
  std::string message;
  if (!bridge().CanMakePurchase(message)) {
    ShowNotifyAlert(nullptr, message.c_str(), {});
    trackLog("[IAP] Purchase locked.", {{"product-id", productId ? productId : ""}});
    return;
  }
  if (productId) {
    StartPurchase(productId);
  } else {
    StartRestore();
  }
}

void VcManager::StartPurchase(const std::string& productId) {
  AppBase::IapPayload product;
  bridge().GetProduct(productId.c_str(), &product);
  if (product.Result == 1) {
    AppBase::IapPayload record = AppBase::IapPayload::forReport(0);
    record.ProductId = productId;
    record.Price = product.PriceVal;
    record.Currency = product.Currency;
    record.Name = product.Name;
    SaveCurrentPurchase(record);
    ShowBusyIndicator(nullptr, nullptr);
    SendSelectedProduct(productId);
    trackLog("[IAP] Send selected item.", {{"product-id", productId}});
  } else if (product.Result == 2) {
    ShowBusyIndicator(nullptr, nullptr);
    bridge().GetPurchase(productId.c_str(), &product);
    SendPurchaseResult(product);
    trackLog("[IAP] Send History.", {{"product-id", productId}});
  } else {
    HideBusyIndicator();
    ShowNotifyAlert(nullptr, kUnavailable, {});
    trackLog("[IAP] Selected item was disabled.", {{"product-id", productId}});
  }
}

std::string VcManager::currentPurchaseName() {
  const auto current = GetCurrentPurchase();
  return current ? current->Name : std::string();
}

void VcManager::SendSelectedProduct(const std::string& productId) {
  if (productId.empty()) return;
  const std::string url = addressOf(protocol::kBeginIapPath);
  post(protocol::kBeginIapPath, {{"product-id", productId}, {"r-valid", signature(productId)}},
       [this, url](int code, const std::string* body) {
         const std::string title = currentPurchaseName();
         if (code != 0 || !body) {
           HideBusyIndicator();
           ShowNotifyAlert(title.c_str(), kCannotConnect, {});
           trackLog("[IAP] Connection error.", {{"req_url", url}});
           return;
         }
         rapidjson::Document doc;
         if (!ServerAnswer::parse(*body, doc)) {
           HideBusyIndicator();
           ShowNotifyAlert(title.c_str(), kUnavailable, {});
           trackLog("[IAP] Receive server error.", {{"req_url", url}, {"resp", *body}});
           return;
         }
         trackLog("[IAP] Receive server responce.", {});
         const ServerAnswer::BeginAnswer answer = ServerAnswer::readBegin(doc);
         if (answer.resultCode != 0) {
           HideBusyIndicator();
           ShowNotifyAlert(title.c_str(),
                           answer.dialog.empty() ? kUnavailable : answer.dialog.c_str(), {});
           return;
         }
         BeginPurchase(answer.productId, answer.seqId);
       });
}

void VcManager::BeginPurchase(const std::string& productId, const std::string& seqId) {
  restoreItems.clear();
  auto current = GetCurrentPurchase();
  if (current && current->ProductId == productId) {
    current->SeqId = seqId;
    SaveCurrentPurchase(*current);
  } else {
    AppBase::IapPayload record;
    bridge().GetProduct(productId.c_str(), &record);
    record.SeqId = seqId;
    SaveCurrentPurchase(record);
  }
  bridge().BeginPurchase(productId.c_str(), seqId.c_str());
  trackLog("[IAP] Add to SKPaymentQueue.", {{"product-id", productId}, {"seq-id", seqId}});
}

void VcManager::FinishPurchase(const AppBase::IapPayload& record) {
  AppBase::IapPayload report(record);
  if (report.SeqId.empty()) {
    if (const auto current = GetCurrentPurchase()) report.SeqId = current->SeqId;
  }
  SendPurchaseResult(report);
}

void VcManager::FailedPurchase(const AppBase::IapPayload& record) {
  FinishPurchase(record);
}

void VcManager::SendPurchaseResult(const AppBase::IapPayload& record) {
  const std::string title = record.Name;
  const std::string type = std::to_string(record.Type);
  const std::string absent(protocol::kAbsent);
  const bool failed = !record.Error.empty() && record.Error != absent;
  Form form = {{"type", type},
               {"receive-dt", record.Date},
               {"seq-id", record.SeqId},
               {"product-id", record.ProductId}};
  std::string expectedEcho;
  if (failed) {
    form["error-code"] = record.Error;
    form["receipt"] = absent;
    form["ts-id"] = absent;
    form["r-valid"] = absent;
  } else {
    form["error-code"] = absent;
    form["receipt"] = record.Receipt;
    form["ts-id"] = record.TransId;
    form["r-valid"] = record.Verifire;
    expectedEcho = record.Verifire;
  }
  const std::string url = addressOf(protocol::kResultIapPath);
  post(protocol::kResultIapPath, form,
       [this, title, expectedEcho, url](int code, const std::string* body) {
         const bool restoring = !restoreItems.empty();
         if (code != 0 || !body) {
           if (restoring) {
             ProcessRestoreItem();
           } else {
             HideBusyIndicator();
             ShowNotifyAlert(title.c_str(), kCannotConnect, {});
           }
           trackLog("[IAP] Connection error.", {{"req_url", url}});
           return;
         }
         rapidjson::Document doc;
         if (!ServerAnswer::parse(*body, doc)) {
           if (restoring) {
             ProcessRestoreItem();
           } else {
             HideBusyIndicator();
             ShowNotifyAlert(title.c_str(), kUnavailable, {});
           }
           trackLog("[IAP] Receive server error.", {{"req_url", url}, {"resp", *body}});
           return;
         }
         HideBusyIndicator();
         const ServerAnswer::ResultAnswer answer = ServerAnswer::readResult(doc);
         if (answer.hasValue) {
           if (answer.value && ProcesServerStatus(*answer.value, expectedEcho) != 0 &&
               onCurrencyChanged) {
             onCurrencyChanged();
           }
           if (restoring) ++restoredCount;
         }
         std::string message;
         if (!restoring) {
           if (!answer.dialog.empty()) {
             message = answer.dialog;
             ShowNotifyAlert(title.c_str(), message.c_str(), {});
           } else {
             message = answer.resultCode == protocol::kResultCredited ? kPurchased : kNotPurchased;
             // Not when a purchase cut a restore short.
             if (restoreIndex == 0) ShowNotifyAlert(title.c_str(), message.c_str(), {});
           }
         } else {
           message = answer.dialog;
           ProcessRestoreItem();
         }
         bridge().CompletePurchase(answer.receipt ? answer.receipt->c_str() : nullptr,
                                   answer.signature ? answer.signature->c_str() : nullptr);
         if (!expectedEcho.empty()) SaveCurrentPurchase(AppBase::IapPayload::forReport(0));
         std::map<std::string, std::string> params = {{"req_url", url}};
         if (!message.empty()) params["message"] = message;
         trackLog("[IAP] Receive server responce.", std::move(params));
       });
}

// --- restores

void VcManager::StartRestore() {
  ShowBusyIndicator(nullptr, nullptr);
  restoredCount = 0;
  restoreIndex = 0;
  restoreItems.clear();
  bridge().BeginRestore();
  trackLog("[IAP] Select restore item.", {});
}

void VcManager::SuccessRestore(const AppBase::IapPayload& record) {
  restoreItems.push_back(record);
}

void VcManager::FinishRestore(const AppBase::IapPayload&) {
  if (restoreItems.empty()) return;
  restoreIndex = 0;
  SendPurchaseResult(AppBase::IapPayload(restoreItems[0]));
}

void VcManager::FailedRestore(const AppBase::IapPayload& record) {
  FinishRestore(record);
}

void VcManager::ProcessRestoreItem() {
  ++restoreIndex;
  if (restoreIndex < static_cast<int>(restoreItems.size())) {
    SendPurchaseResult(AppBase::IapPayload(restoreItems[static_cast<std::size_t>(restoreIndex)]));
    return;
  }
  ShowRestoreAlert();
  restoreIndex = 0;
  restoredCount = 0;
  restoreItems.clear();
}

// --- the in-progress record

std::string VcManager::inProgressKey() const {
  std::string key;
  bridge().createSHA1String(kInProgressName, key);
  return key;
}

void VcManager::AddStringMember(rapidjson::Document& document, const char* name, const char* text) {
  auto& a = document.GetAllocator();
  rapidjson::Value key(name, a);
  rapidjson::Value value(text ? text : "", a);
  document.AddMember(key, value, a);
}

void VcManager::SaveCurrentPurchase(const AppBase::IapPayload& record) {
  rapidjson::Document doc;
  doc.SetObject();
  auto& a = doc.GetAllocator();
  doc.AddMember("Type", record.Type, a);
  doc.AddMember("Result", record.Result, a);
  const std::pair<const char*, const std::string*> texts[] = {
      {"ProductId", &record.ProductId}, {"SeqId", &record.SeqId},
      {"Verifire", &record.Verifire},   {"Date", &record.Date},
      {"Receipt", &record.Receipt},     {"TransId", &record.TransId},
      {"Price", &record.Price},         {"PriceVal", &record.PriceVal},
      {"Currency", &record.Currency},   {"Name", &record.Name},
      {"Error", &record.Error}};
  for (const auto& [name, field] : texts) {
    // With its length: a text may hold a NUL.
    rapidjson::Value value(field->data(), static_cast<rapidjson::SizeType>(field->size()), a);
    doc.AddMember(rapidjson::StringRef(name), value, a);
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  const auto encoded =
      Base64::EncodeToBase64(reinterpret_cast<const unsigned char*>(buffer.GetString()),
                             static_cast<int>(buffer.GetSize()));
  if (!encoded) {
    engine::log(engine::LogLevel::Error, kTag, "the purchase under way could not be saved");
    return;
  }
  auto& settings = engine::userSettings();
  settings.setString(inProgressKey(), encoded.get());
  if (!settings.flush()) {
    engine::log(engine::LogLevel::Error, kTag,
                "the purchase under way could not be written; it is written at the next save");
  }
}

std::unique_ptr<AppBase::IapPayload> VcManager::GetCurrentPurchase() {
  const std::string saved = engine::userSettings().getString(inProgressKey());
  int length = 0;
  const auto decoded = Base64::DecodeFromBase64(saved.c_str(), &length);
  if (!decoded) return nullptr;
  rapidjson::Document doc;
  // Our own record: read back as written, so that a host's odd text does not lose it.
  doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(decoded.get()),
                                            static_cast<std::size_t>(length));
  if (doc.HasParseError() || !doc.IsObject()) return nullptr;
  auto record = std::make_unique<AppBase::IapPayload>();
  const rapidjson::Value& root = doc;
  auto integer = [&](const char* name, int& field) {
    const auto it = root.FindMember(name);
    if (it != root.MemberEnd() && it->value.IsInt()) field = it->value.GetInt();
  };
  auto text = [&](const char* name, std::string& field) {
    const auto it = root.FindMember(name);
    if (it != root.MemberEnd() && it->value.IsString()) {
      field.assign(it->value.GetString(), it->value.GetStringLength());
    }
  };
  integer("Type", record->Type);
  integer("Result", record->Result);
  text("ProductId", record->ProductId);
  text("Name", record->Name);
  text("Price", record->Price);
  text("PriceVal", record->PriceVal);
  text("Currency", record->Currency);
  text("SeqId", record->SeqId);
  text("TransId", record->TransId);
  text("Date", record->Date);
  text("Receipt", record->Receipt);
  text("Verifire", record->Verifire);
  text("Error", record->Error);
  return record;
}
