/*
 * Forwards the text pointer unchanged, null included, unless the function is empty.
 */
#include "bridge/AbsWebViewCallback.h"

namespace AppBase {

AbsWebViewCallback::~AbsWebViewCallback() = default;

void AbsWebViewCallback::onResult(const char* text) {
  if (function_) function_(text);
}

}  // namespace AppBase
