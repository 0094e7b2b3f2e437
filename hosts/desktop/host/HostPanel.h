#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {

// A dialog of the host: the window dimmed, a card with an optional title, an optional message,
// an optional body of the caller's (a text field, an address) and a row of buttons.
class HostPanel : public ModalLayer {
 public:
  struct Button {
    std::string caption;
    std::function<void()> onPress;
    bool primary = false;
  };

  static constexpr int kCardTag = 1;
  static constexpr int kTitleTag = 2;
  static constexpr int kMessageTag = 3;
  static constexpr int kMenuTag = 4;
  static constexpr int kBodyTag = 5;
  static constexpr float kWidth = 680;
  // The room inside the card, beside its padding, on the current window: as wide as a body
  // may be.
  static float contentWidth();

  // `body`, when given, is placed under the message; its content size is its room.
  static std::shared_ptr<HostPanel> create(const std::optional<std::string>& title,
                                           const std::optional<std::string>& message,
                                           std::vector<Button> buttons,
                                           std::shared_ptr<engine::Node> body = nullptr);
  HostPanel();

  engine::Node* card() const { return getChildByTag(kCardTag); }
  engine::Menu* menu() const;

 protected:
  void build(const std::optional<std::string>& title, const std::optional<std::string>& message,
             std::vector<Button> buttons, std::shared_ptr<engine::Node> body);
};

}  // namespace desktop
