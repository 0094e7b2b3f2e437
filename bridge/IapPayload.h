#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace AppBase {

// The purchase record. Each text field is named after the key of the host's map that carries it
// (and under which the in-progress purchase is saved).
struct IapPayload {
  int Result = 0;
  int Type = 0;
  std::string ProductId;
  std::string Name;
  std::string Price;
  std::string PriceVal = "0";
  std::string Currency;
  std::string SeqId;
  std::string TransId;
  std::string Date;
  std::string Receipt;
  std::string Verifire;
  std::string Error;

  IapPayload() = default;
  IapPayload(const IapPayload&) = default;
  IapPayload& operator=(const IapPayload&) = default;
  // A copy of every field; a null record gives a new one.
  explicit IapPayload(const IapPayload* other);

  // The record a purchase or verification report starts from: every text empty, PriceVal too.
  static IapPayload forReport(int result);

  bool operator==(const IapPayload&) const = default;
};

// Answers one key of a host map: the value, or nothing when the map lacks the key.
using PayloadMapLookup = std::function<std::optional<std::string>(const char* key)>;

// Copies the map's entries into the record, key by key; a key the map lacks leaves its field.
// "Result" and "Type" are read as signed decimal integers (leading blanks and a sign allowed,
// reading stops at the first non-digit, no digits gives 0).
void readPayloadMap(const PayloadMapLookup& lookup, IapPayload& record);
// The same for a map held on this side (the desktop and scripted hosts).
void readPayloadMap(const std::map<std::string, std::string>& map, IapPayload& record);

// The leading signed decimal number of a text, saturated to the int range.
int parseLeadingInt(const char* text);

}  // namespace AppBase
