/*
 * Hashes a text with OpenSSL's one-shot digest call and writes the digest in hexadecimal; a failed
 * digest gives an empty text.
 */
#include "bridge/Sha1.h"

#include <openssl/evp.h>

namespace AppBase {

std::string sha1Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first: byte 0x0a gives "0a".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0f]);
  }
  return hex;
}

}  // namespace AppBase
