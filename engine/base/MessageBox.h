#pragma once

#include <string_view>

namespace engine {

// The platform's message box, shown by the host that installed it (the desktop host draws a
// dialog, the phone's layer hands it to the host activity). The back key on the title and main
// scenes sends the message "EXIT" with the title "command": what that does is the host's
// business. With no message box installed the message is logged.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void showMessageBox(std::string_view message, std::string_view title) = 0;
};

void messageBox(std::string_view message, std::string_view title);

// Makes `box` the one messageBox() shows on and returns the one before (not owned: it must
// outlive its installation). Null leaves the messages to the log. Main thread only.
MessageBox* installMessageBox(MessageBox* box);
MessageBox* installedMessageBox();

}  // namespace engine
