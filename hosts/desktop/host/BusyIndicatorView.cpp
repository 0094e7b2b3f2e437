/*
 * Builds a dimmed layer with a centred card: up to two texts above a row of pulsing dots. The
 * labels are made first because their measured heights decide the card's height; only then are the
 * card, the labels and the dots placed. Appearing and pulsing are left to engine actions, so the
 * view keeps no state of its own.
 */
#include "hosts/desktop/host/BusyIndicatorView.h"

#include <algorithm>

#include "engine/actions/Actions.h"

namespace desktop {
namespace {

constexpr float kWidth = 620;
constexpr float kPadding = 32;
constexpr float kDot = 22;
// The row is centred by the `- 1` in the dots' x position, which fits three dots only; change both
// together.
constexpr int kDots = 3;
constexpr double kDotStep = 0.3;

}  // namespace

std::shared_ptr<BusyIndicatorView> BusyIndicatorView::create(
    const std::optional<std::string>& title, const std::optional<std::string>& message) {
  auto view = std::make_shared<BusyIndicatorView>();
  view->build(title, message);
  return view;
}

BusyIndicatorView::BusyIndicatorView() : ModalLayer({0, 0, 0, 120}) {}

void BusyIndicatorView::build(const std::optional<std::string>& title,
                              const std::optional<std::string>& message) {
  setVisible(false);  // a hidden layer takes no touch
  runAction(engine::sequence(engine::delay(kShowDelay), engine::show()));
  const engine::Size window = getContentSize();
  const float width = std::min(kWidth, window.width - 40);
  std::shared_ptr<engine::Label> titleLabel;
  std::shared_ptr<engine::Label> messageLabel;
  // Without any text the card is 32 * 2 + 22 + 32 = 118 high; each text adds its own height and a
  // gap of 16.
  float height = kPadding * 2 + kDot + kPadding;
  if (title && !title->empty()) {
    titleLabel = makeLabel(*title, 32, width - 2 * kPadding);
    height += titleLabel->getContentSize().height + kPadding / 2;
  }
  if (message && !message->empty()) {
    messageLabel = makeLabel(*message, 24, width - 2 * kPadding);
    height += messageLabel->getContentSize().height + kPadding / 2;
  }

  auto card = engine::LayerColor::create(
      {HostColors::kPanel.r, HostColors::kPanel.g, HostColors::kPanel.b, 255}, width, height);
  card->setPosition((window.width - width) / 2, (window.height - height) / 2);
  addChild(card, 0, kCardTag);

  float top = height - kPadding;
  // Takes the same steps as the height sum above, so 32 units stay free between the last text and
  // the dots.
  for (auto [label, tag] :
       {std::pair{titleLabel, kTitleTag}, std::pair{messageLabel, kMessageTag}}) {
    if (!label) continue;
    const float h = label->getContentSize().height;
    label->setPosition(width / 2, top - h / 2);
    card->addChild(label, 1, tag);
    top -= h + kPadding / 2;
  }

  const float dotsY = kPadding + kDot / 2;
  for (int i = 0; i < kDots; ++i) {
    auto dot = engine::LayerColor::create(
        {HostColors::kPrimary.r, HostColors::kPrimary.g, HostColors::kPrimary.b, 60}, kDot, kDot);
    dot->setPosition(width / 2 + (static_cast<float>(i) - 1) * kDot * 2 - kDot / 2,
                     dotsY - kDot / 2);
    card->addChild(dot, 1);
    // Each dot's cycle lasts 1.2 s: wait 0.3 * i, brighten and dim for 0.6, wait 0.3 * (2 - i).
    // Equal lengths keep the dots in turn however long they repeat.
    dot->runAction(engine::repeatForever(
        engine::sequence(engine::delay(kDotStep * i), engine::fadeTo(kDotStep, 255),
                         engine::fadeTo(kDotStep, 60), engine::delay(kDotStep * (kDots - 1 - i)))));
  }
}

}  // namespace desktop
