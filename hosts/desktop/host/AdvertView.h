#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {

// What the desktop shows where a phone shows a full-window advert: a card of the game's own on
// the night sky, with a title, a note, a countdown bar and a close button. The pause between
// screens (an interstitial) holds a hint about playing and offers the close button once its
// countdown is over; the video plays the game's own clip, offers the close button throughout
// and counts as watched only when it ran to the end; a promotion has no countdown.
class AdvertView : public ModalLayer {
 public:
  enum class Kind { Interstitial, Video, Promotion };
  static constexpr int kTitleTag = 1;
  static constexpr int kCountdownTag = 2;
  static constexpr int kMenuTag = 3;
  static constexpr int kBarTag = 4;
  static constexpr int kCardTag = 5;
  static constexpr int kNoteTag = 6;
  // The video's clip, on the card.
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
  // Adds the clip under `top` (card coordinates); returns where the next element may start.
  float addClip(engine::Node& card, float top);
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
