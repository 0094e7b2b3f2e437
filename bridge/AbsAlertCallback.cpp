/*
 * Forwards the integer answer to the stored function, if there is one.
 */
#include "bridge/AbsAlertCallback.h"

namespace AppBase {

AbsAlertCallback::~AbsAlertCallback() = default;

void AbsAlertCallback::onResult(int result) {
  if (function_) function_(result);
}

}  // namespace AppBase
