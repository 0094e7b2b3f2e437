/*
 * Routes messages to the one installed box, or to the log when there is none.
 */
#include "engine/base/MessageBox.h"

#include <string>

#include "engine/base/Log.h"

namespace engine {
namespace {
MessageBox*& installed() {
  static MessageBox* box = nullptr;
  return box;
}
}  // namespace

void messageBox(std::string_view message, std::string_view title) {
  if (MessageBox* box = installed()) {
    box->showMessageBox(message, title);
    return;
  }
  log(LogLevel::Info, "MessageBox", std::string(title) + ": " + std::string(message));
}

// Keep the returned pointer to reinstall the earlier box afterwards; passing it back works even
// when it is null.
MessageBox* installMessageBox(MessageBox* box) {
  MessageBox* previous = installed();
  installed() = box;
  return previous;
}

MessageBox* installedMessageBox() {
  return installed();
}

}  // namespace engine
