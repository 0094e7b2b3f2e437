#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {

// A full-window advert standing in for the advertising network's: a title, a countdown bar and
// a close button. An interstitial offers the close button once the countdown is over; a video
// offers it throughout but counts as watched only when it ran to the end; a promotion has no
// countdown.
class AdvertView : public ModalLayer {
 public:
  enum class Kind { Interstitial, Video, Promotion };
  static constexpr int kTitleTag = 1;
  static constexpr int kCountdownTag = 2;
  static constexpr int kMenuTag = 3;
  static constexpr int kBarTag = 4;
  // The video's clip: three squares, tags 10 to 12.
  static constexpr int kClipTag = 10;
  // Called once, when the player closes it: whether it ran to the end.
  using Closed = std::function<void(bool completed)>;

  static std::shared_ptr<AdvertView> create(Kind kind, const std::string& title, double seconds,
                                            Closed closed);
  AdvertView();

  Kind kind() const { return kind_; }
  bool isCompleted() const { return remaining_ <= 0; }
  double remainingSeconds() const { return remaining_; }
  void close();

  void onEnter() override;

 private:
  void build(const std::string& title);
  void addClip(engine::Size window);
  void tick(float dt);
  void updateCountdown();

  Kind kind_ = Kind::Interstitial;
  double total_ = 0;
  double remaining_ = 0;
  Closed closed_;
  bool answered_ = false;
  engine::Label* countdown_ = nullptr;
  engine::Node* bar_ = nullptr;
  engine::Menu* menu_ = nullptr;
};

}  // namespace desktop
