#pragma once

#include <functional>

namespace AppBase {

// Waits in a slot for a text answer of the host (browser view, name input). The text may be
// null: the host sent none.
class AbsWebViewCallback {
 public:
  using Function = std::function<void(const char*)>;

  explicit AbsWebViewCallback(Function function) : function_(std::move(function)) {}
  virtual ~AbsWebViewCallback();
  AbsWebViewCallback(const AbsWebViewCallback&) = delete;
  AbsWebViewCallback& operator=(const AbsWebViewCallback&) = delete;

  void onResult(const char* text);

 private:
  Function function_;
};

}  // namespace AppBase
