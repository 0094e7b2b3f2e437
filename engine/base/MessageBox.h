#pragma once

#include <functional>
#include <string_view>

namespace engine {

// The platform's message box. What a host does with it is the host's business (the phone host
// treats the message "EXIT" as a request to leave); without a host it is logged.
using MessageBoxHandler = std::function<void(std::string_view message, std::string_view title)>;

void messageBox(std::string_view message, std::string_view title);
// Installs the host's handler and returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

}  // namespace engine
