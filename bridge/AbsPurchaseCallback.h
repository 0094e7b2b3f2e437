#pragma once

#include <functional>

#include "bridge/IapPayload.h"

namespace AppBase {

// Waits in a slot for a purchase record of the host. The record lives only for the call:
// receivers copy what they keep.
class AbsPurchaseCallback {
 public:
  using Function = std::function<void(IapPayload*)>;

  explicit AbsPurchaseCallback(Function function) : function_(std::move(function)) {}
  virtual ~AbsPurchaseCallback();
  AbsPurchaseCallback(const AbsPurchaseCallback&) = delete;
  AbsPurchaseCallback& operator=(const AbsPurchaseCallback&) = delete;

  // `result` is the report's code as the host sent it; the record already carries its own.
  void onResult(int result, IapPayload* record);

 private:
  Function function_;
};

}  // namespace AppBase
