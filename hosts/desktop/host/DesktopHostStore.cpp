// The desktop host's store: the packs, the purchase confirmation, restores.
#include "hosts/desktop/host/DesktopHost.h"

#include <string>
#include <vector>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "hosts/desktop/host/DesktopHostParts.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {
namespace {

using namespace host_parts;
// These two strings travel to the game in the "Error" entry of a purchase report, beside the
// numeric code: 1 goes with the cancelled one, 2 with the unavailable one.
constexpr const char* kCancelledError = "USER_CANCELED";
constexpr const char* kUnavailableError = "ITEM_UNAVAILABLE";

}  // namespace

// --- store

std::optional<AppBase::Host::StringMap> DesktopHost::getProduct(const char* productId) {
  return store_.productRecord(productId ? productId : "");
}

void DesktopHost::queryProducts(const std::vector<std::string>&) {
  // Once a run, as a phone's store does at start: purchases charged but never completed are
  // reported again, so that the game can finish them.
  std::vector<StringMap> uncompleted;
  // Later queries find the flag set and keep the list empty, but they still get their
  // onProductsResult(1).
  if (!reportedUncompleted_) uncompleted = store_.uncompletedPurchases();
  reportedUncompleted_ = true;
  // The list is captured by value because the answer runs after this method has returned. The
  // products result goes first, then each leftover purchase with code 0, the same code a fresh
  // charge reports.
  answerLater([uncompleted] {
    AppBase::HostCallbacks::onProductsResult(1);
    for (const StringMap& record : uncompleted) {
      AppBase::HostCallbacks::onPurchaseResult(0, &record);
    }
  });
}

void DesktopHost::verifyProduct(const char*) {
  answerLater(
      [] { AppBase::HostCallbacks::onVerifyResult(0, static_cast<const StringMap*>(nullptr)); });
}

// Ends in one onPurchaseResult: 0 for a charge, 1 for a cancel, 2 for an unknown product or a
// charge that failed. The exception is quitAfterCharge, which closes the app instead. Each report
// made here carries the product and sequence ids, so the game can match it to its request.
void DesktopHost::beginPurchase(const char* productId, const char* seqId) {
  const std::string id = productId ? productId : "";
  const std::string seq = seqId ? seqId : "";
  const StoreCatalog::Product* product = store_.find(id);
  if (!product) {
    answerLater([id, seq] {
      const StringMap report = {{"ProductId", id}, {"SeqId", seq}, {"Error", kUnavailableError}};
      AppBase::HostCallbacks::onPurchaseResult(2, &report);
    });
    return;
  }
  // The dialog outlives this call, so its button holds a copy of the product and not the pointer
  // that find returned.
  const StoreCatalog::Product chosen = *product;
  const std::string message = "「" + chosen.name + "」を " + StoreCatalog::priceText(chosen.yen) +
                              " で購入しますか？\n（デスクトップ版のため無料です）";
  present(Dialog::Store,
          HostPanel::create(
              "購入の確認", message,
              {{kCancel,
                [this, id, seq] {
                  dismiss(Dialog::Store);
                  answerLater([id, seq] {
                    const StringMap report = {
                        {"ProductId", id}, {"SeqId", seq}, {"Error", kCancelledError}};
                    AppBase::HostCallbacks::onPurchaseResult(1, &report);
                  });
                }},
               {"購入する",
                [this, chosen, id, seq] {
                  dismiss(Dialog::Store);
                  // An empty result means nothing was charged, and it is reported with code 2 like
                  // an unknown product.
                  auto report = store_.charge(chosen, seq, localTimeText());
                  if (!report) {
                    answerLater([id, seq] {
                      const StringMap failed = {
                          {"ProductId", id}, {"SeqId", seq}, {"Error", kUnavailableError}};
                      AppBase::HostCallbacks::onPurchaseResult(2, &failed);
                    });
                    return;
                  }
                  // The charge is already recorded but goes unreported, which leaves a purchase
                  // for uncompletedPurchases to find, the case that queryProducts and beginRestore
                  // handle.
                  if (options_.quitAfterCharge) {
                    logInfo("Charged; closing before the game hears of it");
                    answerLater([] { AppBase::HostCallbacks::nativeAppFinished(); });
                    return;
                  }
                  answerLater([report = std::move(*report)] {
                    AppBase::HostCallbacks::onPurchaseResult(0, &report);
                  });
                },
                true}}));
}

// Sends code 3 for each purchase charged but not completed, then a single code 4 without a record
// to mark the end. With nothing to restore, the 4 still arrives, so the game is not left waiting.
void DesktopHost::beginRestore() {
  const std::vector<StringMap> found = store_.uncompletedPurchases();
  answerLater([found] {
    // Each record is a copy because the captured list is const and the entry is changed before it
    // is sent.
    for (StringMap record : found) {
      // The map's own "Result" wins over the report code: it must say "restored".
      record.insert_or_assign("Result", std::string("3"));
      AppBase::HostCallbacks::onPurchaseResult(3, &record);
    }
    AppBase::HostCallbacks::onPurchaseResult(4, static_cast<const StringMap*>(nullptr));
  });
}

bool DesktopHost::canMakePurchase() {
  return true;
}

void DesktopHost::completePurchase(const char* receipt, const char*) {
  // A null receipt is ignored, and one that the store does not complete leaves no log line.
  if (receipt && store_.complete(receipt)) logInfo("A purchase was completed");
}

std::optional<AppBase::Host::StringMap> DesktopHost::getPurchase(const char* productId) {
  return store_.uncompletedPurchase(productId ? productId : "");
}

void DesktopHost::trackLog(const char* event, const StringMap& params) {
  // The event and its keys only: values carry identifiers and server bodies.
  std::string keys;
  // The separator goes before each key but the first, so keys a and b give "a, b" and no
  // parameters give an empty pair of brackets.
  for (const auto& entry : params) keys += (keys.empty() ? "" : ", ") + entry.first;
  engine::log(engine::LogLevel::Debug, kTag,
              "trackLog " + std::string(event ? event : "") + " [" + keys + "]");
}

}  // namespace desktop
