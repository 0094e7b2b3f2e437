#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {

// The busy indicator: the window dimmed and untouchable, the host's texts and three dots that
// light up in turn for as long as it is shown.
class BusyIndicatorView : public ModalLayer {
 public:
  static constexpr int kCardTag = 1;
  static constexpr int kTitleTag = 2;
  static constexpr int kMessageTag = 3;

  static std::shared_ptr<BusyIndicatorView> create(const std::optional<std::string>& title,
                                                   const std::optional<std::string>& message);
  BusyIndicatorView();

 private:
  void build(const std::optional<std::string>& title, const std::optional<std::string>& message);
};

}  // namespace desktop
