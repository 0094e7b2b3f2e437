#include "engine/base/MessageBox.h"

#include <string>

#include "engine/base/Log.h"

namespace engine {
namespace {
MessageBoxHandler& handler() {
  static MessageBoxHandler h;
  return h;
}
}  // namespace

void messageBox(std::string_view message, std::string_view title) {
  if (handler()) {
    auto h = handler();
    h(message, title);
    return;
  }
  log(LogLevel::Info, "MessageBox", std::string(title) + ": " + std::string(message));
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h) {
  MessageBoxHandler previous = std::move(handler());
  handler() = std::move(h);
  return previous;
}

}  // namespace engine
