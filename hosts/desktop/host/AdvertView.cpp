/*
 * Shows a modal card with a title, a note, a countdown and a close button, and calls the caller's
 * callback once when it is closed. create() sets the kind and the time before build(), because the
 * layout depends on both. After the view is entered, tick() lowers the remaining time and
 * updateCountdown() turns it into the text, the bar and the button's visibility. The label, bar
 * and menu it updates are plain pointers to nodes placed in the view's own tree.
 */
#include "hosts/desktop/host/AdvertView.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/Actions.h"
#include "engine/content/FileUtils.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "hosts/desktop/host/PlayTips.h"

namespace desktop {
namespace {

constexpr float kBarHeight = 10;
constexpr engine::Size kCloseButton{240, 84};
constexpr float kCardWidth = 700;
constexpr float kCardHeight = 560;
constexpr float kVideoCardHeight = 860;
constexpr const char* kClipPicture = "background/title.jpg";
constexpr const char* kCompanionPicture = "character/character_01_1.png";
constexpr float kCompanionHeight = 110;

}  // namespace

std::shared_ptr<AdvertView> AdvertView::create(Kind kind, const std::string& title, double seconds,
                                               Closed closed) {
  auto view = std::make_shared<AdvertView>();
  view->kind_ = kind;
  // A promotion ignores the seconds given: with a total of 0 it has no countdown and counts as
  // done from the start.
  view->total_ = kind == Kind::Promotion ? 0 : seconds;
  view->remaining_ = view->total_;
  view->closed_ = std::move(closed);
  view->build(title);
  return view;
}

AdvertView::AdvertView() : ModalLayer({14, 18, 44, 255}) {}

void AdvertView::build(const std::string& title) {
  const engine::Size window = getContentSize();
  // Without the picture a video still works, on the shorter card and with no clip.
  const bool clip = kind_ == Kind::Video && engine::fileUtils().exists(kClipPicture);
  const engine::Size cardSize{std::min(kCardWidth, window.width - 40),
                              clip ? kVideoCardHeight : kCardHeight};
  auto card = makeNightCard(cardSize);
  card->setPosition((window.width - cardSize.width) / 2, (window.height - cardSize.height) / 2);
  addChild(card, 1, kCardTag);
  const float cx = cardSize.width / 2;
  // The y coordinate below which the next item goes, measured from the card's foot. On the
  // 860-high video card it runs 790 for the title, 740 for the clip and 340 for the note.
  float top = cardSize.height - 70;

  auto titleLabel =
      makeLabel(title, 40, cardSize.width - 100, engine::TextHAlignment::Center, HostColors::kStar);
  titleLabel->setPosition(cx, top);
  card->addChild(titleLabel, 2, kTitleTag);
  top -= 50;

  if (clip) top = addClip(*card, top);

  const std::string noteText = kind_ == Kind::Promotion ? "ほかのゲームは公式サイトで紹介しています"
                               : kind_ == Kind::Video ? "最後まで見るとコインがもらえます"
                                                      : nextPlayTip();
  auto note = makeLabel(noteText, 28, cardSize.width - 100, engine::TextHAlignment::Center,
                        HostColors::kCaption);
  const float noteHeight = note->getContentSize().height;
  // The height is measured after wrapping, so the gap above the note stays 20 however many lines
  // it has.
  note->setPosition(cx, top - 20 - noteHeight / 2);
  card->addChild(note, 2, kNoteTag);

  // The pause between screens has the creature's first form keeping the player company.
  if (kind_ == Kind::Interstitial && engine::fileUtils().exists(kCompanionPicture)) {
    auto companion = engine::Sprite::create(kCompanionPicture);
    const float side = companion->getContentSize().height;
    // A picture without height would make the scale a division by zero.
    if (side > 0) {
      companion->setScale(kCompanionHeight / side);
      companion->setPosition(cx, 245);
      card->addChild(companion, 2);
    }
  }

  auto countdown = makeLabel("", 28, 0, engine::TextHAlignment::Center, HostColors::kSoftText);
  countdown->setPosition(cx, 160);
  card->addChild(countdown, 2, kCountdownTag);
  countdown_ = countdown.get();

  // The time left, as a bar filling along the card's foot.
  auto bar = engine::LayerColor::create(
      {HostColors::kStar.r, HostColors::kStar.g, HostColors::kStar.b, 255}, cardSize.width - 16,
      kBarHeight);
  // Anchored at its left edge, the bar grows to the right when its x scale rises.
  bar->setAnchorPoint({0, 0});
  bar->setPosition(8, 8);
  card->addChild(bar, 2, kBarTag);
  bar_ = bar.get();
  bar_->setVisible(total_ > 0);

  // The button lives inside the view, so a strong pointer in its callback would keep the view
  // alive forever. shared_from_this() also needs an existing owner, which is why create() calls
  // build() and the constructor does not.
  std::weak_ptr<AdvertView> weak = std::static_pointer_cast<AdvertView>(shared_from_this());
  auto closeButton = makeButton("閉じる", kCloseButton, HostColors::kPrimary, [weak] {
    if (auto view = weak.lock()) view->close();
  });
  // The row is a child of the view and not of the card, so the card's own position is added.
  auto menu =
      makeButtonRow({closeButton}, {card->getPosition().x + cx, card->getPosition().y + 90}, 0);
  addChild(menu, 3, kMenuTag);
  menu_ = menu.get();
  // Sets the first text and hides an interstitial's button before the first tick.
  updateCountdown();
}

float AdvertView::addClip(engine::Node& card, float top) {
  // The clip: the game's title picture, drifting closer and back as a trailer's opening would.
  constexpr float kClipHeight = 380;
  constexpr double kDrift = 2.5;
  auto picture = engine::Sprite::create(kClipPicture);
  const engine::Size size = picture->getContentSize();
  // An unusable picture leaves top unchanged, and the note moves up into the clip's place.
  if (size.width <= 0 || size.height <= 0) return top;
  const float scale = kClipHeight / size.height;
  picture->setScale(scale);
  picture->setPosition(card.getContentSize().width / 2, top - 10 - kClipHeight / 2);
  using namespace engine;
  // Grows to 1.06 times the fitted size and back, 2.5 seconds each way.
  picture->runAction(
      repeatForever(sequence(scaleTo(kDrift, scale * 1.06f), scaleTo(kDrift, scale))));
  card.addChild(picture, 2, kClipTag);
  return top - kClipHeight - 20;
}

void AdvertView::onEnter() {
  ModalLayer::onEnter();
  // Time runs from entering, not from creation; remaining_ is not reset here, so entering again
  // carries on where it stood.
  schedule([this](float dt) { tick(dt); }, 0, "countdown");
}

void AdvertView::tick(float dt) {
  if (remaining_ <= 0) return;
  // Held at 0, so a long last frame cannot push the bar past its full width.
  remaining_ = std::max(0.0, remaining_ - dt);
  updateCountdown();
}

void AdvertView::updateCountdown() {
  const bool done = remaining_ <= 0;
  if (countdown_) {
    // Tested before done, which is also true for a total of 0; otherwise a video without a length
    // would announce that it had been watched.
    if (total_ <= 0) {
      countdown_->setString("");
    } else if (done) {
      countdown_->setString(kind_ == Kind::Video ? "視聴完了" : "");
    } else {
      // Rounded up: 4.2 seconds left reads 5, and 1 stays until the time is over.
      countdown_->setString("あと " + std::to_string(static_cast<int>(std::ceil(remaining_))) +
                            " 秒");
    }
  }
  // With 12 of 30 seconds left the scale is 0.6.
  if (bar_ && total_ > 0) bar_->setScaleX(static_cast<float>(1 - remaining_ / total_));
  // An interstitial cannot be closed before it has run; a video can, at the cost of its reward.
  if (menu_) menu_->setVisible(kind_ != Kind::Interstitial || done);
}

void AdvertView::close() {
  // A second press must not report again.
  if (answered_) return;
  answered_ = true;
  // Moved to a local first, so the callback outlives the call even if it lets go of the view.
  Closed closed = std::move(closed_);
  if (closed) closed(isCompleted());
}

}  // namespace desktop
