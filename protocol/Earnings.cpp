/*
 * Fills the amount into the review event's text and finds an offer by its exact item id.
 */
#include "protocol/Earnings.h"

namespace protocol {

std::string reviewEvent(std::int64_t price) {
  const std::string_view format = kReviewEventFormat;
  const auto at = format.find("%d");
  std::string out(format.substr(0, at));
  out += std::to_string(price);
  out += format.substr(at + 2);
  return out;
}

// The result points into the constant table, so it is not the caller's to free; null means no
// match.
const OfferWallItem* findOfferWallItem(std::string_view item) {
  for (const OfferWallItem& offer : kOfferWallItems) {
    if (offer.item == item) return &offer;
  }
  return nullptr;
}

}  // namespace protocol
