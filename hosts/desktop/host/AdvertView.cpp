/*
 * Builds and runs a full-window advert with a countdown. create fixes the duration and builds the
 * child nodes, onEnter starts the timer, and each tick lowers remaining_ and has updateCountdown
 * bring the text, bar and close button into line with it. close reports once, through the
 * callback, whether remaining_ had reached zero. The raw child pointers stay valid because the
 * view holds those nodes as children.
 */
#include "hosts/desktop/host/AdvertView.h"

#include <cmath>

#include "engine/actions/Actions.h"
#include "engine/nodes/LayerColor.h"

namespace desktop {
namespace {

constexpr float kBarHeight = 16;
constexpr engine::Size kCloseButton{240, 84};
constexpr float kClipSquare = 60;
constexpr double kClipLeg = 1.2;
constexpr double kClipLag = 0.4;

}  // namespace

std::shared_ptr<AdvertView> AdvertView::create(Kind kind, const std::string& title, double seconds,
                                               Closed closed) {
  auto view = std::make_shared<AdvertView>();
  view->kind_ = kind;
  // A promotion ignores the seconds it is given. With a total of 0 it counts as completed from the
  // start and shows neither bar nor countdown text.
  view->total_ = kind == Kind::Promotion ? 0 : seconds;
  view->remaining_ = view->total_;
  view->closed_ = std::move(closed);
  view->build(title);
  return view;
}

AdvertView::AdvertView() : ModalLayer({24, 26, 38, 255}) {}

void AdvertView::build(const std::string& title) {
  const engine::Size window = getContentSize();
  auto titleLabel =
      makeLabel(title, 44, window.width - 80, engine::TextHAlignment::Center, {240, 240, 245});
  titleLabel->setPosition(window.width / 2, window.height * 0.62f);
  addChild(titleLabel, 1, kTitleTag);

  const char* noteText = kind_ == Kind::Promotion ? "デスクトップ版ではアプリを紹介できません"
                         : kind_ == Kind::Video ? "最後まで見ると報酬がもらえます"
                                                : "デスクトップ版の広告枠です";
  auto note =
      makeLabel(noteText, 26, window.width - 80, engine::TextHAlignment::Center, {170, 170, 185});
  note->setPosition(window.width / 2, window.height * 0.54f);
  addChild(note, 1);

  if (kind_ == Kind::Video) addClip(window);

  auto countdown = makeLabel("", 30, 0, engine::TextHAlignment::Center, {240, 240, 245});
  countdown->setPosition(window.width / 2, window.height * 0.40f);
  addChild(countdown, 1, kCountdownTag);
  countdown_ = countdown.get();

  auto bar = engine::LayerColor::create(
      {HostColors::kPrimary.r, HostColors::kPrimary.g, HostColors::kPrimary.b, 255}, window.width,
      kBarHeight);
  // Anchored at its left edge, so that scaling it in updateCountdown makes it grow to the right.
  bar->setAnchorPoint({0, 0});
  bar->setPosition(0, 0);
  addChild(bar, 1, kBarTag);
  bar_ = bar.get();
  bar_->setVisible(total_ > 0);

  // shared_from_this needs a shared owner, which is why create calls build after make_shared
  // instead of leaving it to the constructor. The button holds the view weakly, since the view
  // owns the button; the locked pointer keeps the view alive while close runs, even if the
  // callback takes it off its parent.
  std::weak_ptr<AdvertView> weak = std::static_pointer_cast<AdvertView>(shared_from_this());
  auto closeButton = makeButton("閉じる", kCloseButton, HostColors::kSecondary, [weak] {
    if (auto view = weak.lock()) view->close();
  });
  auto menu = makeButtonRow({closeButton}, {window.width / 2, window.height * 0.25f}, 0);
  addChild(menu, 2, kMenuTag);
  menu_ = menu.get();
  updateCountdown();
}

void AdvertView::addClip(engine::Size window) {
  // The network's clip: three squares chasing each other across a band, drawn here.
  const float bandY = window.height * 0.70f;
  const float left = window.width * 0.15f;
  const float right = window.width * 0.85f - kClipSquare;
  const engine::Color4B colours[] = {
      {HostColors::kPrimary.r, HostColors::kPrimary.g, HostColors::kPrimary.b, 255},
      {250, 190, 80, 255},
      {120, 210, 170, 255}};
  using namespace engine;
  for (int i = 0; i < 3; ++i) {
    auto square = LayerColor::create(colours[i], kClipSquare, kClipSquare);
    square->setPosition(left, bandY);
    // Each one sets off a little after the one before, so they chase rather than overlap.
    engine::Node* raw = square.get();
    // The lag is a third of a leg. In a window 640 wide the squares travel from 96 to 484, so they
    // run about 129 apart, more than their width of 60. The action uses a raw pointer because the
    // square itself runs it; a shared one would keep the square alive through its own action.
    square->runAction(sequence(
        delay(kClipLag * i), call([raw, left, right, bandY] {
          raw->runAction(repeatForever(
              sequence(moveTo(kClipLeg, {right, bandY}), moveTo(kClipLeg, {left, bandY}))));
          raw->runAction(
              repeatForever(sequence(fadeTo(kClipLeg / 2, 120), fadeTo(kClipLeg / 2, 255))));
        })));
    addChild(square, 1, kClipTag + i);
  }
}

void AdvertView::onEnter() {
  ModalLayer::onEnter();
  schedule([this](float dt) { tick(dt); }, 0, "countdown");
}

void AdvertView::tick(float dt) {
  if (remaining_ <= 0) return;
  // Clamped so that a long last frame ends at exactly 0: with 0.01 left and a dt of 0.016 the
  // result is 0, not a negative time.
  remaining_ = std::max(0.0, remaining_ - dt);
  updateCountdown();
}

void AdvertView::updateCountdown() {
  const bool done = remaining_ <= 0;
  if (countdown_) {
    if (total_ <= 0) {
      countdown_->setString("");
    } else if (done) {
      countdown_->setString(kind_ == Kind::Video ? "視聴完了" : "");
    } else {
      // Rounded up, so the text does not reach 0 while time is left: 4.2 seconds left reads as 5.
      // Of a total of 5, the bar is then at 0.16 of its width.
      countdown_->setString("あと " + std::to_string(static_cast<int>(std::ceil(remaining_))) +
                            " 秒");
    }
  }
  if (bar_ && total_ > 0) bar_->setScaleX(static_cast<float>(1 - remaining_ / total_));
  // An interstitial cannot be closed before it has run; a video can, at the cost of its reward.
  if (menu_) menu_->setVisible(kind_ != Kind::Interstitial || done);
}

void AdvertView::close() {
  if (answered_) return;
  answered_ = true;
  // Moved to a local first, so the callback does not depend on the view's member while it runs and
  // may take the view down.
  Closed closed = std::move(closed_);
  if (closed) closed(isCompleted());
}

}  // namespace desktop
