// The purchase and restore flow: the host's store reports, the begin and result exchanges with
// the coin server, and the restore queue they work through.

#include <rapidjson/document.h>

#include "core/Notifications.h"
#include "engine/base/Engine.h"
#include "engine/notifications/NotificationCenter.h"
#include "protocol/Protocol.h"
#include "server/Base64.h"
#include "server/ServerAnswer.h"
#include "server/VcManager.h"
#include "server/VcManagerDetail.h"

namespace {

using vc_detail::addressOf;
using vc_detail::bridge;
using vc_detail::kCannotConnect;
using vc_detail::kUnavailable;

constexpr const char* kPurchased = "購入処理が完了しました。";
constexpr const char* kNotPurchased = "購入できません。";

}  // namespace

// --- purchases

void VcManager::dispatchPurchase(const AppBase::IapPayload& record) {
  // The host's Result code picks the step: 0 to 2 report a purchase, 3 queues a restored item, 4
  // and 5 start sending that queue, and 6 asks the shop to refresh. Other codes are ignored.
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
      // A host report can arrive while no engine exists; the refresh is then dropped.
      if (engine::Engine::currentOrNull()) {
        engine::Engine::current().notificationCenter().post(Notifications::kUpdateShop);
      }
      break;
    default:
      break;
  }
}

// The key reaches the host decoded, or empty if it does not decode. The host's code is not passed
// on: done hears true in each case, so it marks the end of the query and not its success. Callers
// read each product's state through GetProduct.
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

// A null product id asks for a restore instead of a purchase. When the host refuses, it supplies
// the text of the alert itself.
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

// The product's Result decides the path. 1 starts a new purchase with the coin server. 2 means the
// host already holds a purchase of this product, so its result is sent without paying again. Other
// values end in an alert.
void VcManager::StartPurchase(const std::string& productId) {
  AppBase::IapPayload product;
  bridge().GetProduct(productId.c_str(), &product);
  if (product.Result == 1) {
    AppBase::IapPayload record = AppBase::IapPayload::forReport(0);
    record.ProductId = productId;
    record.Price = product.PriceVal;
    record.Currency = product.Currency;
    record.Name = product.Name;
    // Saved before the request goes out, because the answer's handler takes its alert title from
    // this record.
    SaveCurrentPurchase(record);
    ShowBusyIndicator(nullptr, nullptr);
    SendSelectedProduct(productId);
    trackLog("[IAP] Send selected item.", {{"product-id", productId}});
  } else if (product.Result == 2) {
    ShowBusyIndicator(nullptr, nullptr);
    // Overwrites the product's data with the purchase the host holds. It goes straight to
    // SendPurchaseResult, so its sequence id is not filled in from the saved record as
    // FinishPurchase would do.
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

// Asks the coin server for permission and a sequence id before the store is involved. The store's
// payment starts from the answer, in BeginPurchase.
void VcManager::SendSelectedProduct(const std::string& productId) {
  if (productId.empty()) return;
  const std::string url = addressOf(protocol::kBeginIapPath);
  post(protocol::kBeginIapPath, {{"product-id", productId}, {"r-valid", signature(productId)}},
       [this, url](int code, const std::string* body) {
         // Read when the answer arrives, not when the request was sent.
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
         // Zero is the go-ahead. Otherwise the server's own dialog text is preferred, with the
         // fixed text for an empty one.
         if (answer.resultCode != 0) {
           HideBusyIndicator();
           ShowNotifyAlert(title.c_str(),
                           answer.dialog.empty() ? kUnavailable : answer.dialog.c_str(), {});
           return;
         }
         // The product id comes from the answer, not from the request. The busy indicator stays
         // up, since the purchase goes on until its result is answered.
         BeginPurchase(answer.productId, answer.seqId);
       });
}

void VcManager::BeginPurchase(const std::string& productId, const std::string& seqId) {
  // An empty list is how the result handler tells a purchase from a restore. restoreIndex is left
  // alone: if a restore of three items was at index 1, it stays 1, and the handler then holds back
  // its fixed alert texts.
  restoreItems.clear();
  auto current = GetCurrentPurchase();
  // A matching saved record keeps the name and price stored by StartPurchase and gains the
  // sequence id. For another product, the record is rebuilt from the host's data.
  if (current && current->ProductId == productId) {
    current->SeqId = seqId;
    SaveCurrentPurchase(*current);
  } else {
    AppBase::IapPayload record;
    bridge().GetProduct(productId.c_str(), &record);
    record.SeqId = seqId;
    SaveCurrentPurchase(record);
  }
  // Comes after the save, because a store report without a sequence id takes it from the saved
  // record.
  bridge().BeginPurchase(productId.c_str(), seqId.c_str());
  trackLog("[IAP] Add to SKPaymentQueue.", {{"product-id", productId}, {"seq-id", seqId}});
}

// Works on a copy, so that a missing sequence id can be filled in from the saved purchase. A
// report that carries its own id keeps it.
void VcManager::FinishPurchase(const AppBase::IapPayload& record) {
  AppBase::IapPayload report(record);
  if (report.SeqId.empty()) {
    if (const auto current = GetCurrentPurchase()) report.SeqId = current->SeqId;
  }
  SendPurchaseResult(report);
}

// Failures are reported to the server too. SendPurchaseResult tells them apart by the Error text,
// not by Result.
void VcManager::FailedPurchase(const AppBase::IapPayload& record) {
  FinishPurchase(record);
}

// Sends one store result, for a purchase or for one restored item, and then moves the flow on from
// the answer. The handler captures copies, since the record may be gone by the time the answer
// arrives.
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
    // Stays empty for a failed purchase. The handler passes it on for checking the returned
    // balance, and also clears the saved record only when it is not empty.
    expectedEcho = record.Verifire;
  }
  const std::string url = addressOf(protocol::kResultIapPath);
  post(protocol::kResultIapPath, form,
       [this, title, expectedEcho, url](int code, const std::string* body) {
         // Taken once at the start: ProcessRestoreItem empties the list after the last item, yet
         // the code below still needs to know that this answer belonged to a restore.
         const bool restoring = !restoreItems.empty();
         if (code != 0 || !body) {
           // A lost answer does not stop a restore: the next item is sent, and no alert is shown
           // for this one.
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
           // Counted when the answer has a value, even if the balance itself did not change.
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
           // During a restore the server's text is not shown; it goes to tracking only.
           message = answer.dialog;
           ProcessRestoreItem();
         }
         // Reached only with an answer that parsed. The early returns above leave the purchase
         // uncompleted with the host.
         bridge().CompletePurchase(answer.receipt ? answer.receipt->c_str() : nullptr,
                                   answer.signature ? answer.signature->c_str() : nullptr);
         // Overwrites the purchase under way, so that its name and sequence id are not picked up
         // by a later one.
         if (!expectedEcho.empty()) SaveCurrentPurchase(AppBase::IapPayload::forReport(0));
         std::map<std::string, std::string> params = {{"req_url", url}};
         if (!message.empty()) params["message"] = message;
         trackLog("[IAP] Receive server responce.", std::move(params));
       });
}

// --- restores

void VcManager::StartRestore() {
  ShowBusyIndicator(nullptr, nullptr);
  // Left-overs of an earlier restore are cleared before the host starts, as its reports append to
  // this list.
  restoredCount = 0;
  restoreIndex = 0;
  restoreItems.clear();
  bridge().BeginRestore();
  trackLog("[IAP] Select restore item.", {});
}

// Only queues the item; sending starts when the host reports the end of the restore.
void VcManager::SuccessRestore(const AppBase::IapPayload& record) {
  restoreItems.push_back(record);
}

void VcManager::FinishRestore(const AppBase::IapPayload&) {
  if (restoreItems.empty()) return;
  restoreIndex = 0;
  // Passes a copy, so that emptying the list cannot take the record away during the send.
  SendPurchaseResult(AppBase::IapPayload(restoreItems[0]));
}

// Items that arrived before the failure are still sent.
void VcManager::FailedRestore(const AppBase::IapPayload& record) {
  FinishRestore(record);
}

// Advances first, since the item at restoreIndex has just been answered. With three items,
// FinishRestore sends index 0, two calls here send 1 and 2, and the third call reaches 3 and ends
// the restore.
void VcManager::ProcessRestoreItem() {
  ++restoreIndex;
  if (restoreIndex < static_cast<int>(restoreItems.size())) {
    SendPurchaseResult(AppBase::IapPayload(restoreItems[static_cast<std::size_t>(restoreIndex)]));
    return;
  }
  // The alert comes before the reset, while restoredCount still holds the result.
  ShowRestoreAlert();
  restoreIndex = 0;
  restoredCount = 0;
  restoreItems.clear();
}
