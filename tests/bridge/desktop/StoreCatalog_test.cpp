/*
 * Checks a desktop store that charges products, signs the receipts and keeps uncompleted purchases
 * in a file. The fixture gives each test a fresh scratch folder and the options to open a catalog
 * on it. The tests charge a product, then read the receipt back through the protocol functions,
 * verify it with the public half of the signing key, or open another catalog on the same file to
 * see what was kept.
 */
#include "hosts/desktop/host/StoreCatalog.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "protocol/Protocol.h"
#include "tests/support/TestFiles.h"

namespace {

using desktop::StoreCatalog;

// A file that cannot be opened gives an empty string, because inserting its buffer then adds no
// characters.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The public half of the PEM private key in `path`, as the coin server is configured with it.
std::string publicKeyOf(const std::string& path) {
  const std::string pem = readFile(path);
  // The BIO reads straight from `pem` without copying it, so `pem` has to outlive `in`.
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO* out = BIO_new(BIO_s_mem());
  if (key) PEM_write_bio_PUBKEY(out, key);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  // `data` points into the memory of `out`, so the text is copied before that BIO is freed.
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(out);
  EVP_PKEY_free(key);
  BIO_free(in);
  return text;
}

struct StoreCatalogTest : ::testing::Test {
  testing_support::ScratchFolder folder;
  // Members are initialised in declaration order, so `folder` has to stay above `options`, which
  // takes its path.
  StoreCatalog::Options options{LUMETIDE_DESKTOP_STORE_KEY, (folder.path() / "store.json").string(),
                                "device-9"};
};

TEST_F(StoreCatalogTest, SignsItsReceiptsWithTheStoresKey) {
  StoreCatalog store(options);
  const auto report = store.charge(*store.find("com.quorvane.lumetide.megapack"), "seq-1", "now");
  ASSERT_TRUE(report);
  const auto receipt = protocol::readReceipt(report->at("Receipt"));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->productId, "com.quorvane.lumetide.megapack");
  EXPECT_EQ(receipt->transactionId, report->at("TransId"));
  EXPECT_EQ(receipt->seqId, "seq-1");
  EXPECT_EQ(receipt->device, "device-9");
  const std::string publicKey = publicKeyOf(LUMETIDE_DESKTOP_STORE_KEY);
  EXPECT_TRUE(protocol::verifyReceipt(publicKey, report->at("Receipt"), report->at("Verifire")));
  // Two charges never share a transaction.
  const auto second = store.charge(*store.find("com.quorvane.lumetide.megapack"), "seq-2", "now");
  ASSERT_TRUE(second);
  EXPECT_NE(second->at("TransId"), report->at("TransId"));
}

TEST_F(StoreCatalogTest, ChargedPurchasesOutliveTheGameUntilCompleted) {
  std::string receipt;
  {
    StoreCatalog store(options);
    receipt = store.charge(*store.find("com.quorvane.lumetide.basicpack"), "s", "d")->at("Receipt");
  }
  // The first catalog is destroyed by now, so this one can know of the purchase only through
  // store.json.
  StoreCatalog again(options);
  ASSERT_EQ(again.uncompletedPurchases().size(), 1u);
  EXPECT_EQ(again.productRecord("com.quorvane.lumetide.basicpack").at("Result"), "2");
  EXPECT_TRUE(again.complete(receipt));
  // A third catalog reads the file again, which shows that the completion was saved and not just
  // noted in memory.
  EXPECT_TRUE(StoreCatalog(options).uncompletedPurchases().empty());
}

TEST_F(StoreCatalogTest, WithoutAUsableKeyNothingIsCharged) {
  options.privateKeyFile = (folder.path() / "missing.pem").string();
  StoreCatalog store(options);
  EXPECT_FALSE(store.charge(*store.find("com.quorvane.lumetide.basicpack"), "s", "d"));
  EXPECT_TRUE(store.uncompletedPurchases().empty());
}

}  // namespace
