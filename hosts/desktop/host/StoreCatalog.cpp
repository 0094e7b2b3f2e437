#include "hosts/desktop/host/StoreCatalog.h"

#include <algorithm>

#include "bridge/Sha1.h"

namespace desktop {

StoreCatalog::StoreCatalog()
    : products_{
          {"com.quorvane.lumetide.basicpack", "コイン100枚", 120},
          {"com.quorvane.lumetide.economypack", "コイン550枚", 480},
          {"com.quorvane.lumetide.megapack", "コイン1200枚", 980},
      } {}

const StoreCatalog::Product* StoreCatalog::find(const std::string& productId) const {
  for (const Product& product : products_) {
    if (product.productId == productId) return &product;
  }
  return nullptr;
}

std::string StoreCatalog::priceText(int yen) {
  const std::string digits = std::to_string(yen);
  std::string text = "¥";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

StoreCatalog::StringMap StoreCatalog::productRecord(const std::string& productId) const {
  const Product* product = find(productId);
  if (!product) return {{"Result", "0"}, {"ProductId", productId}};
  return {
      {"Result", uncompletedPurchase(productId) ? "2" : "1"},
      {"ProductId", product->productId},
      {"Name", product->name},
      {"Price", priceText(product->yen)},
      {"PriceVal", std::to_string(product->yen)},
      {"Currency", "JPY"},
  };
}

StoreCatalog::StringMap StoreCatalog::charge(const Product& product, const std::string& seqId,
                                             const std::string& date) {
  const std::string transaction = "DESKTOP." + std::to_string(++transactions_);
  // The desktop store signs nothing: the receipt and its check only have to be unique texts.
  const std::string receipt = "desktop-receipt:" + product.productId + ":" + transaction;
  StringMap record = {
      {"Result", "0"},
      {"Type", "0"},
      {"ProductId", product.productId},
      {"Name", product.name},
      {"Price", priceText(product.yen)},
      {"PriceVal", std::to_string(product.yen)},
      {"Currency", "JPY"},
      {"SeqId", seqId},
      {"TransId", transaction},
      {"Date", date},
      {"Receipt", receipt},
      {"Verifire", AppBase::sha1Hex(receipt)},
      {"Error", "zzz"},
  };
  uncompleted_.push_back(record);
  return record;
}

bool StoreCatalog::complete(const std::string& receipt) {
  auto it = std::find_if(uncompleted_.begin(), uncompleted_.end(),
                         [&](const StringMap& record) { return record.at("Receipt") == receipt; });
  if (it == uncompleted_.end()) return false;
  uncompleted_.erase(it);
  return true;
}

std::optional<StoreCatalog::StringMap> StoreCatalog::uncompletedPurchase(
    const std::string& productId) const {
  for (const StringMap& record : uncompleted_) {
    if (record.at("ProductId") == productId) return record;
  }
  return std::nullopt;
}

}  // namespace desktop
