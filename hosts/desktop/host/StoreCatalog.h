#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The desktop's store: the game's three coin packs with store titles and yen prices, and the
// purchases it has charged that the game has not completed yet (they come back in a restore,
// as product state 2 and, once per run, as reports again, as on a phone's store). A charge
// writes a receipt (product, transaction, time, sequence id, device) signed with the store's
// own private key; the coin server checks it with the public half. Charged purchases are kept
// in a file, so a game killed between the store and the server finds them on its next start.
class StoreCatalog {
 public:
  using StringMap = std::map<std::string, std::string>;

  struct Product {
    std::string productId;
    std::string name;
    int yen = 0;
  };

  struct Options {
    // The PEM file of the store's signing key; read at every charge.
    std::string privateKeyFile;
    // Where uncompleted purchases are kept; empty: in memory only.
    std::string ledgerFile;
    // The device the receipts are made out to.
    std::string device;
  };

  StoreCatalog();
  explicit StoreCatalog(Options options);

  const std::vector<Product>& products() const { return products_; }
  const Product* find(const std::string& productId) const;
  // The "¥120" form of a price.
  static std::string priceText(int yen);

  // The product record: state 1 (can be bought), 2 (an uncompleted purchase exists) or 0 for a
  // product the store does not sell.
  StringMap productRecord(const std::string& productId) const;
  // Charges a purchase and keeps it until it is completed; the report record of code 0. None
  // when the store cannot sign (its key is missing or unusable): nothing is charged then.
  std::optional<StringMap> charge(const Product& product, const std::string& seqId,
                                  const std::string& date);
  // Completes the purchase with this receipt; false when there is none.
  bool complete(const std::string& receipt);
  std::optional<StringMap> uncompletedPurchase(const std::string& productId) const;
  std::vector<StringMap> uncompletedPurchases() const { return uncompleted_; }

 private:
  void load();
  void save() const;

  Options options_;
  std::vector<Product> products_;
  std::vector<StringMap> uncompleted_;
};

}  // namespace desktop
