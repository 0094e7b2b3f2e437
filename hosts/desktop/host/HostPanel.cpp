/*
 * Builds a modal panel: a card centred in the window with an optional title, message, body and row
 * of buttons, stacked downwards. The work runs in two passes, first adding up the height of the
 * parts that are present, then placing the same parts from the top edge. Both passes must use the
 * same gaps, or the content no longer fits the card. The parts carry tags, through which the menu
 * is found again later.
 */
#include "hosts/desktop/host/HostPanel.h"

#include <algorithm>

#include "engine/base/Engine.h"
#include "engine/director/Director.h"

namespace desktop {
namespace {

constexpr float kPadding = 36;
constexpr float kTitleSize = 34;
constexpr float kMessageSize = 28;
constexpr engine::Size kButtonSize{250, 84};
constexpr float kButtonGap = 40;

}  // namespace

std::shared_ptr<HostPanel> HostPanel::create(const std::optional<std::string>& title,
                                             const std::optional<std::string>& message,
                                             std::vector<Button> buttons,
                                             std::shared_ptr<engine::Node> body) {
  auto panel = std::make_shared<HostPanel>();
  panel->build(title, message, std::move(buttons), std::move(body));
  return panel;
}

HostPanel::HostPanel() : ModalLayer({0, 0, 0, 140}) {}

// The width that text and body have inside the card, available before a panel exists so that a
// body can be sized to fit. It must stay in step with the width worked out in build().
float HostPanel::contentWidth() {
  const engine::Size window = engine::Engine::current().director().getWinSize();
  return std::min(kWidth, window.width - 40) - 2 * kPadding;
}

// Null when there is no card or when the panel was built without buttons.
engine::Menu* HostPanel::menu() const {
  engine::Node* c = card();
  return c ? c->getChildByTag<engine::Menu>(kMenuTag) : nullptr;
}

void HostPanel::build(const std::optional<std::string>& title,
                      const std::optional<std::string>& message, std::vector<Button> buttons,
                      std::shared_ptr<engine::Node> body) {
  const engine::Size window = getContentSize();
  const float width = std::min(kWidth, window.width - 40);
  const float textWidth = width - 2 * kPadding;  // contentWidth() on a window-sized panel

  std::shared_ptr<engine::Label> titleLabel;
  std::shared_ptr<engine::Label> messageLabel;
  // Each part adds its height and a gap of 18; the last 18 brings the bottom margin to 36, like
  // the top. A title 40 high and one button give 36 + 40 + 18 + 84 + 18 + 18 = 214.
  float height = kPadding;
  if (title && !title->empty()) {
    titleLabel = makeLabel(*title, kTitleSize, textWidth);
    height += titleLabel->getContentSize().height + kPadding / 2;
  }
  if (message && !message->empty()) {
    messageLabel = makeLabel(*message, kMessageSize, textWidth);
    height += messageLabel->getContentSize().height + kPadding / 2;
  }
  // The body is measured here and not resized, so it needs its final size before the panel is
  // created.
  if (body) height += body->getContentSize().height + kPadding / 2;
  if (!buttons.empty()) height += kButtonSize.height + kPadding / 2;
  height += kPadding / 2;

  auto cardNode = engine::LayerColor::create(
      {HostColors::kPanel.r, HostColors::kPanel.g, HostColors::kPanel.b, 255}, width, height);
  const engine::Vec2 origin{(window.width - width) / 2, (window.height - height) / 2};
  cardNode->setPosition(origin);
  addChild(cardNode, 0, kCardTag);

  // Laid out from the top of the card down, in the card's own coordinates.
  float top = height - kPadding;
  if (titleLabel) {
    const float h = titleLabel->getContentSize().height;
    titleLabel->setPosition(width / 2, top - h / 2);
    cardNode->addChild(titleLabel, 1, kTitleTag);
    top -= h + kPadding / 2;
  }
  if (messageLabel) {
    const float h = messageLabel->getContentSize().height;
    messageLabel->setPosition(width / 2, top - h / 2);
    cardNode->addChild(messageLabel, 1, kMessageTag);
    top -= h + kPadding / 2;
  }
  if (body) {
    const engine::Size room = body->getContentSize();
    // Makes the position mean the body's lower left corner, whatever anchor the caller had set.
    body->setAnchorPoint({0, 0});
    body->setIgnoreAnchorPointForPosition(false);
    body->setPosition((width - room.width) / 2, top - room.height);
    cardNode->addChild(body, 1, kBodyTag);
    top -= room.height + kPadding / 2;
  }
  if (!buttons.empty()) {
    // On a narrow window the buttons share the card's width rather than run past its edges.
    const float count = static_cast<float>(buttons.size());
    // With a text width of 568, two buttons keep their 250, but three get (568 - 80) / 3, about
    // 162. The height doesn't shrink.
    const engine::Size size{
        std::min(kButtonSize.width, (textWidth - kButtonGap * (count - 1)) / count),
        kButtonSize.height};
    std::vector<std::shared_ptr<engine::MenuItem>> items;
    for (Button& button : buttons) {
      items.push_back(makeButton(button.caption, size,
                                 button.primary ? HostColors::kPrimary : HostColors::kSecondary,
                                 std::move(button.onPress)));
    }
    // The menu covers the window; its items sit in window coordinates.
    auto row =
        makeButtonRow(std::move(items),
                      {origin.x + width / 2, origin.y + top - kButtonSize.height / 2}, kButtonGap);
    // The row is a child of the card, so this cancels the card's own offset and keeps the items'
    // window coordinates true.
    row->setPosition(-origin.x, -origin.y);
    cardNode->addChild(row, 2, kMenuTag);
  }
}

}  // namespace desktop
