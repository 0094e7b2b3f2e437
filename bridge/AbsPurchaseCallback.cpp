/*
 * Forwards the record alone, dropping the separate code; an empty function is skipped.
 */
#include "bridge/AbsPurchaseCallback.h"

namespace AppBase {

AbsPurchaseCallback::~AbsPurchaseCallback() = default;

void AbsPurchaseCallback::onResult(int /*result*/, IapPayload* record) {
  if (function_) function_(record);
}

}  // namespace AppBase
