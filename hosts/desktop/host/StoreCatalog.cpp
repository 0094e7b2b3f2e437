/*
 * Sells a fixed list of coin packs and keeps each charged purchase until the game completes it. A
 * charge makes a transaction id, writes and signs a receipt, then adds the record to the
 * uncompleted list and saves it. complete removes the record by its receipt, and productRecord
 * reports state 2 for as long as one remains. The list is read from the ledger file once, in the
 * constructor, and written out whole after each change.
 */
#include "hosts/desktop/host/StoreCatalog.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "protocol/Protocol.h"

namespace desktop {
namespace {

constexpr std::string_view kTag = "DesktopStore";

// None means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Twelve random bytes become 24 hex digits after the prefix, a byte of 0x3f adding "3f". An empty
// result means the random source failed, and charge then refuses the sale.
std::string newTransactionId() {
  unsigned char raw[12];
  if (RAND_bytes(raw, sizeof raw) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "DESKTOP.";
  for (unsigned char b : raw) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

// Written whole to a new file that then takes the old one's place: a crash leaves one or the
// other, never half of one.
bool writeDurably(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure, and the rename below is then skipped, leaving the old file
  // in place.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The data is flushed to disk before the rename. The call stands left of "&& ok" so that it runs
  // after a failed write too; the same order below makes sure the descriptor is closed.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

// Default options name neither a ledger nor a key file, so nothing is kept on disk and charge
// returns none.
StoreCatalog::StoreCatalog() : StoreCatalog(Options{}) {}

StoreCatalog::StoreCatalog(Options options)
    : options_(std::move(options)),
      products_{
          {"com.quorvane.lumetide.basicpack", "100coin", 120},
          {"com.quorvane.lumetide.economypack", "550coin", 480},
          {"com.quorvane.lumetide.megapack", "1200coin", 980},
      } {
  load();
}

// The pointer leads into products_, which is filled only in the constructor, so it holds as long
// as the catalog does.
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
    // A comma goes in wherever a multiple of three digits is left: 1200 has three left at index 1
    // and becomes "¥1,200", while 980 gets none.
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

std::optional<StoreCatalog::StringMap> StoreCatalog::charge(const Product& product,
                                                            const std::string& seqId,
                                                            const std::string& date) {
  const auto key =
      options_.privateKeyFile.empty() ? std::nullopt : readFile(options_.privateKeyFile);
  const std::string transaction = newTransactionId();
  const std::string receipt =
      protocol::writeReceipt({product.productId, transaction, date, seqId, options_.device});
  const auto signature = key ? protocol::signReceipt(*key, receipt) : std::nullopt;
  // Both checks come before the record is made, so a failed charge leaves the list and the file as
  // they were.
  if (!signature || transaction.empty()) {
    engine::log(engine::LogLevel::Error, kTag,
                "the store cannot sign receipts (no usable key in \"" + options_.privateKeyFile +
                    "\"); nothing was charged");
    return std::nullopt;
  }
  // complete and uncompletedPurchase read "Receipt" and "ProductId" with at(), which throws on a
  // missing key, so every record in the list must have both.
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
      {"Verifire", *signature},
      {"Error", "zzz"},
  };
  uncompleted_.push_back(record);
  save();
  return record;
}

bool StoreCatalog::complete(const std::string& receipt) {
  // The receipt text is the key and must match exactly, byte for byte.
  auto it = std::find_if(uncompleted_.begin(), uncompleted_.end(),
                         [&](const StringMap& record) { return record.at("Receipt") == receipt; });
  if (it == uncompleted_.end()) return false;
  uncompleted_.erase(it);
  save();
  return true;
}

std::optional<StoreCatalog::StringMap> StoreCatalog::uncompletedPurchase(
    const std::string& productId) const {
  // With several purchases of one product, the earliest charged is returned.
  for (const StringMap& record : uncompleted_) {
    if (record.at("ProductId") == productId) return record;
  }
  return std::nullopt;
}

void StoreCatalog::load() {
  if (options_.ledgerFile.empty()) return;
  const auto text = readFile(options_.ledgerFile);
  // No file is the normal state before the first charge, so it is not logged.
  if (!text) return;
  rapidjson::Document doc;
  // The iterative parser keeps deeply nested input from using up the call stack, and the encoding
  // flag turns malformed UTF-8 into a parse error.
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text->data(),
                                                                                    text->size());
  if (doc.HasParseError() || !doc.IsArray()) {
    engine::log(engine::LogLevel::Error, kTag, "the store's purchase file is unreadable; ignored");
    return;
  }
  for (const auto& entry : doc.GetArray()) {
    if (!entry.IsObject()) continue;
    StringMap record;
    for (const auto& m : entry.GetObject()) {
      if (!m.value.IsString()) continue;
      record[std::string(m.name.GetString(), m.name.GetStringLength())] =
          std::string(m.value.GetString(), m.value.GetStringLength());
    }
    // Drops entries without the two keys that the lookups rely on; other missing keys are
    // accepted.
    if (record.count("Receipt") && record.count("ProductId")) uncompleted_.push_back(record);
  }
}

void StoreCatalog::save() const {
  if (options_.ledgerFile.empty()) return;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const StringMap& record : uncompleted_) {
    writer.StartObject();
    for (const auto& [name, value] : record) {
      writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
      writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
  }
  writer.EndArray();
  // A failed write is only logged; the list in memory stays as it is, and the next change writes
  // it whole again.
  if (!writeDurably(options_.ledgerFile, std::string(buffer.GetString(), buffer.GetSize()))) {
    engine::log(engine::LogLevel::Error, kTag,
                "the store's purchase file could not be written: " + options_.ledgerFile);
  }
}

}  // namespace desktop
