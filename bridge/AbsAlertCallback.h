#pragma once

#include <functional>

namespace AppBase {

// Waits in a slot for an integer answer of the host (alerts, adverts, promotions, shares).
class AbsAlertCallback {
 public:
  using Function = std::function<void(int)>;

  explicit AbsAlertCallback(Function function) : function_(std::move(function)) {}
  virtual ~AbsAlertCallback();
  AbsAlertCallback(const AbsAlertCallback&) = delete;
  AbsAlertCallback& operator=(const AbsAlertCallback&) = delete;

  void onResult(int result);

 private:
  Function function_;
};

}  // namespace AppBase
