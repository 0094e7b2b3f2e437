/*
 * Builds purchase records and fills them from a host's text map. Both readPayloadMap overloads end
 * in the one that takes a lookup: it moves the texts in by key and sends the two numeric entries
 * through parseLeadingInt.
 */
#include "bridge/IapPayload.h"

#include <cctype>
#include <climits>

namespace AppBase {

IapPayload::IapPayload(const IapPayload* other) {
  // A null source leaves the member defaults, so PriceVal is "0" here, unlike in forReport.
  if (other) *this = *other;
}

IapPayload IapPayload::forReport(int result) {
  IapPayload record;
  record.Result = result;
  // PriceVal is the one text whose default is not empty.
  record.PriceVal.clear();
  return record;
}

int parseLeadingInt(const char* text) {
  if (!text) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    value = value * 10 + (*text - '0');
    // Clamping after each digit keeps the next multiplication inside long long. One past INT_MAX
    // is kept so that "-2147483648" comes out exact; "99999999999" sticks at 2147483648 and
    // returns INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void readPayloadMap(const PayloadMapLookup& lookup, IapPayload& record) {
  struct TextKey {
    const char* key;
    std::string IapPayload::*field;
  };
  // A new text field needs a row here, or the map never reaches it.
  static constexpr TextKey kTextKeys[] = {
      {"ProductId", &IapPayload::ProductId}, {"Name", &IapPayload::Name},
      {"Price", &IapPayload::Price},         {"PriceVal", &IapPayload::PriceVal},
      {"Currency", &IapPayload::Currency},   {"SeqId", &IapPayload::SeqId},
      {"TransId", &IapPayload::TransId},     {"Date", &IapPayload::Date},
      {"Receipt", &IapPayload::Receipt},     {"Verifire", &IapPayload::Verifire},
      {"Error", &IapPayload::Error},
  };
  for (const TextKey& entry : kTextKeys) {
    // A key present with an empty text still overwrites the field.
    if (auto value = lookup(entry.key)) record.*entry.field = std::move(*value);
  }
  if (auto value = lookup("Result")) record.Result = parseLeadingInt(value->c_str());
  if (auto value = lookup("Type")) record.Type = parseLeadingInt(value->c_str());
}

void readPayloadMap(const std::map<std::string, std::string>& map, IapPayload& record) {
  readPayloadMap(
      [&map](const char* key) -> std::optional<std::string> {
        auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        return it->second;
      },
      record);
}

}  // namespace AppBase
