/*
 * Holds the data formats used with the coin server and the store: a table substitution, a SHA-1
 * digest in hex, a balance record that interleaves two texts, and signed purchase receipts.
 * Composing and splitting a record walk the same positions by the same rule, so a change to one
 * needs the same change in the other. A receipt is written as JSON, signed with an Ed25519 key,
 * and carried with its signature in base64; checking reverses these steps on the very same receipt
 * bytes.
 */
#include "protocol/Protocol.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>

namespace protocol {

// Each character found in kCode01 is replaced by the entry at the same index in kCode02.
// Characters outside the table are dropped without notice, so the result may stand for less than
// the input. No key is involved.
std::string encryptDate(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto at = kCode01.find(c);
    if (at != std::string_view::npos) out.append(kCode02[at]);
  }
  return out;
}

// The 20 bytes of the digest become 40 lowercase hex digits.
std::string sha1Hex(std::string_view text) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA_DIGEST_LENGTH);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

namespace {

// Fillers stand at the first, the seventh and the last position of a record.
bool isFillerPosition(std::size_t at, std::size_t size) {
  return at == 0 || at == 6 || at + 1 == size;
}

}  // namespace

// Lays out the echo and the balance digits in turn, echo first, around the fillers. With echo
// "ABCD", balance 1234 and fillers "xyz" the eight digits are "00001234" and the record is
// "xA0B0Cy0D01234z".
std::string composeBalanceRecord(std::string_view echo, std::int64_t balance,
                                 std::string_view fillers) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(balance));
  // The view takes just the leading kBalanceDigits characters, so a balance has to fit that width
  // or its last digits are lost.
  const std::string_view b(digits, kBalanceDigits);
  const std::size_t size = echo.size() + kRecordOverhead;
  std::string out;
  out.reserve(size);
  std::size_t e = 0, d = 0, f = 0;
  for (std::size_t at = 0; at < size; ++at) {
    if (isFillerPosition(at, size)) {
      // Missing fillers become '0', so a short or empty filler text still gives a record of full
      // length.
      out.push_back(f < fillers.size() ? fillers[f] : '0');
      // The echo goes next while it has given no more characters than the balance. Once either
      // side runs out, the other fills the places that remain.
      ++f;
    } else if (e < echo.size() && (e <= d || d == b.size())) {
      out.push_back(echo[e++]);
    } else {
      out.push_back(b[d++]);
    }
  }
  return out;
}

// Undoes composeBalanceRecord, using the lengths collected so far as its two counters. Fillers are
// skipped unread, and the balance comes back as text that has not been tested for digits. A record
// of exactly kRecordOverhead characters has an empty echo.
std::optional<BalanceRecord> splitBalanceRecord(std::string_view record) {
  if (record.size() < kRecordOverhead) return std::nullopt;
  const std::size_t size = record.size();
  const std::size_t echoSize = size - kRecordOverhead;
  BalanceRecord out;
  out.echo.reserve(echoSize);
  out.balance.reserve(kBalanceDigits);
  for (std::size_t at = 0; at < size; ++at) {
    if (isFillerPosition(at, size)) continue;
    const std::size_t e = out.echo.size(), d = out.balance.size();
    if (e < echoSize && (e <= d || d == kBalanceDigits)) {
      out.echo.push_back(record[at]);
    } else {
      out.balance.push_back(record[at]);
    }
  }
  return out;
}

// The output is compact JSON with a fixed order of members. The signature is made over these
// bytes, so pass the string on unchanged; the same fields written in another order or with spaces
// would not verify.
std::string writeReceipt(const Receipt& receipt) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  auto text = [&](const char* name, const std::string& value) {
    writer.Key(name);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  };
  writer.StartObject();
  text("product-id", receipt.productId);
  text("transaction-id", receipt.transactionId);
  text("purchase-time", receipt.purchaseTime);
  text("seq-id", receipt.seqId);
  text("device", receipt.device);
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

// All five members must be present as strings, or there is no receipt; further members are
// ignored. This checks the form alone, and the signature is verifyReceipt's business.
std::optional<Receipt> readReceipt(std::string_view text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(),
                                                                                    text.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  auto field = [&](const char* name, std::string& out) {
    const auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || !it->value.IsString()) return false;
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
  };
  Receipt r;
  if (!field("product-id", r.productId) || !field("transaction-id", r.transactionId) ||
      !field("purchase-time", r.purchaseTime) || !field("seq-id", r.seqId) ||
      !field("device", r.device)) {
    return std::nullopt;
  }
  return r;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: a 64-byte signature takes 22 groups, so
  // 88 characters. EncodeBlock also writes a closing zero, which lands on the string's own
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  // DecodeBlock counts the padding as zero bytes.
  if (!text.empty() && text.back() == '=') --size;
  // For "QQ==" DecodeBlock reports three bytes, and the two padding signs take that down to the
  // one real byte.
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The BIO reads the caller's text in place, so the text must outlast this call but not the key. A
// key of another type than Ed25519 is turned into null, as is text that does not parse.
Pkey readKey(std::string_view pem, bool isPrivate) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  Pkey key(isPrivate ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                     : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

}  // namespace

std::optional<std::string> signReceipt(std::string_view privateKeyPem, std::string_view receipt) {
  const Pkey key = readKey(privateKeyPem, true);
  if (!key) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing; for the same reason the message is
  // signed in one call, not in pieces.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::nullopt;
  }
  unsigned char signature[64];
  // Goes in as the room in the buffer and comes back as the length written.
  std::size_t size = sizeof signature;
  if (EVP_DigestSign(ctx.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(receipt.data()), receipt.size()) != 1) {
    return std::nullopt;
  }
  return base64Encode({reinterpret_cast<const char*>(signature), size});
}

bool verifyReceipt(std::string_view publicKeyPem, std::string_view receipt,
                   std::string_view signatureBase64) {
  const auto signature = base64Decode(signatureBase64);
  // An Ed25519 signature has exactly 64 bytes, so any other length is refused before the key is
  // read.
  if (!signature || signature->size() != 64) return false;
  const Pkey key = readKey(publicKeyPem, false);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Success is exactly 1; zero for a mismatch and negative values for errors both count as not
  // verified.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                          signature->size(), reinterpret_cast<const unsigned char*>(receipt.data()),
                          receipt.size()) == 1;
}

}  // namespace protocol
