#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The desktop's store: the game's three coin packs with store titles and yen prices, and the
// purchases it has charged that the game has not completed yet (they come back in a restore
// and as product state 2, as on a phone's store).
class StoreCatalog {
 public:
  using StringMap = std::map<std::string, std::string>;

  struct Product {
    std::string productId;
    std::string name;
    int yen = 0;
  };

  StoreCatalog();

  const std::vector<Product>& products() const { return products_; }
  const Product* find(const std::string& productId) const;
  // The "¥120" form of a price.
  static std::string priceText(int yen);

  // The product record: state 1 (can be bought), 2 (an uncompleted purchase exists) or 0 for a
  // product the store does not sell.
  StringMap productRecord(const std::string& productId) const;
  // Charges a purchase and keeps it until it is completed; the report record of code 0.
  StringMap charge(const Product& product, const std::string& seqId, const std::string& date);
  // Completes the purchase with this receipt; false when there is none.
  bool complete(const std::string& receipt);
  std::optional<StringMap> uncompletedPurchase(const std::string& productId) const;
  std::vector<StringMap> uncompletedPurchases() const { return uncompleted_; }

 private:
  std::vector<Product> products_;
  std::vector<StringMap> uncompleted_;
  int transactions_ = 0;
};

}  // namespace desktop
