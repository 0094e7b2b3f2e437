/*
 * Converts bytes to Base64 text and back, working in groups of three bytes and four characters.
 * Encoding packs each group into 24 bits and cuts four 6-bit indexes from it; decoding collects
 * four values before it writes bytes, then settles a short last group. Results are freshly
 * allocated and owned by the caller.
 */
#include "server/Base64.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isSkippedBlank(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

std::unique_ptr<char[]> Base64::EncodeToBase64(const unsigned char* bytes, int length) {
  if (length < 0 || (length > 0 && !bytes)) return nullptr;
  const std::size_t n = static_cast<std::size_t>(length);
  // Rounds up to whole groups: 4 bytes make two groups, so 8 characters, plus the NUL allocated
  // below.
  const std::size_t size = 4 * ((n + 2) / 3);
  std::unique_ptr<char[]> out(new (std::nothrow) char[size + 1]);
  if (!out) return nullptr;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; i += 3) {
    const std::size_t left = n - i;
    // A single byte of 65 gives indexes 16 and 16, then two pads: "QQ==". Absent bytes count as
    // zero bits.
    const unsigned v = static_cast<unsigned>(bytes[i]) << 16 |
                       (left > 1 ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0u) |
                       (left > 2 ? static_cast<unsigned>(bytes[i + 2]) : 0u);
    out[at++] = kAlphabet[(v >> 18) & 63];
    out[at++] = kAlphabet[(v >> 12) & 63];
    out[at++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out[at++] = left > 2 ? kAlphabet[v & 63] : '=';
  }
  out[at] = '\0';
  return out;
}

std::unique_ptr<unsigned char[]> Base64::DecodeFromBase64(const char* text, int* length) {
  // Set first so that the early null returns leave a length of 0 too.
  if (length) *length = 0;
  const std::size_t size = text ? std::strlen(text) : 0;
  if (size / 4 * 3 + 3 > static_cast<std::size_t>(INT_MAX)) return nullptr;
  // Never more bytes than three per four characters; the result fits an int for any text the
  // caller could count with one.
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[size / 4 * 3 + 3]);
  if (!out) return nullptr;
  std::size_t produced = 0;
  unsigned group[4] = {};
  int inGroup = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (isSkippedBlank(c)) continue;
    if (c == '=') {
      if (inGroup == 1 && !(i + 2 < size && text[i + 2] == '=')) break;
      continue;
    }
    const int v = valueOf(static_cast<unsigned char>(c));
    if (v < 0) break;
    group[inGroup++] = static_cast<unsigned>(v);
    if (inGroup == 4) {
      // The values 19, 22, 5 and 46 of "TWFu" become 77, 97 and 110.
      out[produced++] = static_cast<unsigned char>(group[0] << 2 | group[1] >> 4);
      out[produced++] = static_cast<unsigned char>((group[1] & 15) << 4 | group[2] >> 2);
      out[produced++] = static_cast<unsigned char>((group[2] & 3) << 6 | group[3]);
      inGroup = 0;
    }
  }
  // Two leftover characters hold one byte and three hold two; a single one has just 6 bits and
  // yields nothing.
  if (inGroup >= 2) out[produced++] = static_cast<unsigned char>(group[0] << 2 | group[1] >> 4);
  if (inGroup == 3) {
    out[produced++] = static_cast<unsigned char>((group[1] & 15) << 4 | group[2] >> 2);
  }
  out[produced] = 0;
  if (length) *length = static_cast<int>(produced);
  return out;
}
