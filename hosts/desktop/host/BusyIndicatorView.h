#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {

// The busy indicator: the window dimmed and untouchable, the host's texts and three dots that
// light up in turn for as long as it is shown. It appears only once an exchange has taken
// kShowDelay: a quick one never flashes it, and a tap the player gave meanwhile (the title's
// start, while the launch's first answer is on its way on a loaded machine) is not lost to it.
class BusyIndicatorView : public ModalLayer {
 public:
  static constexpr double kShowDelay = 0.5;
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
