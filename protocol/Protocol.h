#pragma once

// What the game's coin client and the coin server must agree on, byte for byte. Both sides
// build from this one header so that the two cannot drift apart.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Earnings.h"

namespace protocol {

// Where the client sends its forms: a build setting, overridden at run time by `--server URL`.
#ifndef LUMETIDE_SERVER_BASE_URL
#define LUMETIDE_SERVER_BASE_URL "http://127.0.0.1:8610"
#endif
inline constexpr std::string_view kDefaultBaseUrl = LUMETIDE_SERVER_BASE_URL;

inline constexpr std::string_view kPathPrefix = "/apps/fernhollow/r100/";
inline constexpr std::string_view kConfirmPath = "/apps/fernhollow/r100/confirm.php";
inline constexpr std::string_view kQueryPointPath = "/apps/fernhollow/r100/querypnt.php";
inline constexpr std::string_view kBeginIapPath = "/apps/fernhollow/r100/begin_iap.php";
inline constexpr std::string_view kResultIapPath = "/apps/fernhollow/r100/result_iap.php";
inline constexpr std::string_view kHealthPath = "/healthz";

inline constexpr std::string_view kBoundary = "xcc2009";
inline constexpr std::string_view kPartContentType = "text/plain;charset=utf8";

// The nine common headers, in the order the client writes them.
inline constexpr std::array<std::string_view, 9> kCommonHeaders = {
    "version", "platform", "os-version",  "device",         "did",
    "t-str",   "t-enc",    "device-time", "accept-language"};

// Stands for an absent value in the purchase report's form.
inline constexpr std::string_view kAbsent = "zzz";

// Result codes of begin_iap ("result-code").
inline constexpr int kBeginOk = 0;
inline constexpr int kBeginUnknownProduct = 2;
inline constexpr int kBeginRefused = 3;

// Result codes of result_iap. 101 is the one the client takes as a completed purchase; a report
// of a purchase that was credited before answers 101 again, without a second credit.
inline constexpr int kResultCredited = 101;
inline constexpr int kResultRefused = 100;      // receipt or signature does not check out
inline constexpr int kResultStoreFailed = 102;  // the store reported the purchase as failed
inline constexpr int kResultUnknownProduct = 104;

// The time substitution: CODE01 is the alphabet, CODE02 the two digits of each position.
inline constexpr std::string_view kCode01 = "q7w-e8r:t9y u0i+o1pa2sd3fg4hj5kl6zxcvbnm";
inline constexpr std::array<std::string_view, 40> kCode02 = {
    "47", "12", "85", "30", "66", "91", "08", "53", "24", "79", "38", "61", "95", "02",
    "70", "16", "43", "88", "57", "29", "64", "05", "81", "36", "99", "20", "73", "48",
    "11", "59", "84", "27", "93", "06", "62", "35", "77", "40", "18", "52"};

// GetEncryptDate: two digits per character of `text` found in CODE01; others are skipped.
std::string encryptDate(std::string_view text);

// "r-valid" of confirm, querypnt and begin_iap: SHA-1 of the device id followed by the request
// value, as 40 lower-case hexadecimal digits.
std::string sha1Hex(std::string_view text);
inline std::string requestSignature(std::string_view deviceId, std::string_view value) {
  std::string joined(deviceId);
  joined.append(value);
  return sha1Hex(joined);
}

// The balance record "value": the echo of the request's "r-valid", the balance as eight decimal
// characters and three fillers, 11 characters longer than the echo. Fillers stand at record
// positions 0 and 6 and at the last position; the other positions carry, in order, an echo
// character and a balance character by turns (echo first) until one of the two runs out, then
// the rest of the other.
inline constexpr std::size_t kBalanceDigits = 8;
inline constexpr std::size_t kFillerCount = 3;
inline constexpr std::size_t kRecordOverhead = kBalanceDigits + kFillerCount;
inline constexpr std::int64_t kMaxBalance = 99'999'999;

struct BalanceRecord {
  std::string echo;
  std::string balance;  // the eight balance characters as they stand
};

// `balance` must be 0 to kMaxBalance; `fillers` gives the three filler characters.
std::string composeBalanceRecord(std::string_view echo, std::int64_t balance,
                                 std::string_view fillers = "k3x");
// nullopt for a record shorter than the pattern.
std::optional<BalanceRecord> splitBalanceRecord(std::string_view record);

// The desktop store's receipt: compact JSON with these five texts in this order, signed with
// the store's Ed25519 key; the signature travels Base64-encoded as "Verifire" (and so as the
// report's "r-valid").
struct Receipt {
  std::string productId;
  std::string transactionId;
  std::string purchaseTime;
  std::string seqId;
  std::string device;
};
std::string writeReceipt(const Receipt& receipt);
std::optional<Receipt> readReceipt(std::string_view text);

// Standard Base64 with padding (what "pkey" and the signatures use).
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

// Ed25519 over the receipt's bytes. Keys are PEM texts; an unusable key signs nothing and
// verifies nothing.
std::optional<std::string> signReceipt(std::string_view privateKeyPem, std::string_view receipt);
bool verifyReceipt(std::string_view publicKeyPem, std::string_view receipt,
                   std::string_view signatureBase64);

// "pkey" is the Base64 of the store's public key PEM, "phash" the SHA-1 text of that PEM.
inline std::string storeKeyParameter(std::string_view publicKeyPem) {
  return base64Encode(publicKeyPem);
}
inline std::string storeKeyHash(std::string_view publicKeyPem) {
  return sha1Hex(publicKeyPem);
}

// The form body exactly as the client sends it: parts in the map's order, no closing delimiter.
template <typename Map>
std::string formBody(const Map& form) {
  std::string body;
  for (const auto& [key, value] : form) {
    body.append("\r\n--").append(kBoundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"").append(key).append("\"\r\n");
    body.append("Content-Type: ").append(kPartContentType).append("\r\n\r\n");
    body.append(value);
  }
  return body;
}

}  // namespace protocol
