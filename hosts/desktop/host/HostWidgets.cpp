/*
 * Builds the labels, buttons, cards and notices of the host's dialogs out of engine nodes, and the
 * layer that holds touches back from the game. makeLabel is the common base: button faces, card
 * stars and toasts get their text from it. A button's caption is stored as a tagged child of its
 * face, which is how buttonCaption finds it again. A toast is measured first, then placed by
 * placeToast, and removes itself through an action. Nothing here keeps state between calls; the
 * returned nodes belong to whoever adds them to a scene.
 */
#include "hosts/desktop/host/HostWidgets.h"

#include <algorithm>

#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/touch/TouchDispatcher.h"

namespace desktop {
namespace {

engine::Color3B darker(engine::Color3B c) {
  // The products are computed as int, so they do not overflow a byte, and division rounds down:
  // 46, 125, 200 becomes 30, 83, 133.
  return {static_cast<std::uint8_t>(c.r * 2 / 3), static_cast<std::uint8_t>(c.g * 2 / 3),
          static_cast<std::uint8_t>(c.b * 2 / 3)};
}

std::shared_ptr<engine::Node> buttonFace(const std::string& caption, engine::Size size,
                                         engine::Color3B color) {
  auto face = engine::LayerColor::create({color.r, color.g, color.b, 255}, size.width, size.height);
  auto label = makeLabel(caption, size.height * 0.42f, 0, engine::TextHAlignment::Center,
                         HostColors::kCaption);
  label->setPosition(size.width / 2, size.height / 2);
  // A long caption shrinks to leave a margin rather than touch the button's edges.
  const float room = size.width * 0.85f;
  // The measured width is the unscaled one: on a button 200 wide the room is 170, so a caption 340
  // wide is drawn at half size.
  if (label->getContentSize().width > room) label->setScale(room / label->getContentSize().width);
  face->addChild(label, 1, kCaptionTag);
  return face;
}

}  // namespace

std::shared_ptr<engine::Label> makeLabel(const std::string& text, float size, float width,
                                         engine::TextHAlignment alignment, engine::Color3B color) {
  // Without a width the label stays unwrapped and the alignment is not used, so callers that pass
  // 0 get the text's natural size.
  auto label = width > 0 ? engine::Label::create(text, kHostFont, size, {width, 0}, alignment,
                                                 engine::TextVAlignment::Top)
                         : engine::Label::create(text, kHostFont, size);
  label->setColor(color);
  return label;
}

std::shared_ptr<engine::MenuItem> makeButton(const std::string& caption, engine::Size size,
                                             engine::Color3B color, std::function<void()> onPress) {
  // Each state gets a face of its own with its own label, the second one darker. An empty onPress
  // is allowed and makes the press do nothing.
  auto item = engine::MenuItem::create(buttonFace(caption, size, color),
                                       buttonFace(caption, size, darker(color)),
                                       [onPress = std::move(onPress)](engine::MenuItem&) {
                                         if (onPress) onPress();
                                       });
  // A dialog's close or cancel is its way back, which Escape presses.
  item->setBackButton(caption == "閉じる" || caption == "キャンセル");
  return item;
}

std::string buttonCaption(const engine::MenuItem& item) {
  engine::Node* face = item.getNormalImage();
  // A missing face or a face without the tagged label falls through to an empty string.
  auto* label = face ? face->getChildByTag<engine::Label>(kCaptionTag) : nullptr;
  return label ? label->getString() : std::string();
}

std::shared_ptr<engine::Menu> makeButtonRow(std::vector<std::shared_ptr<engine::MenuItem>> items,
                                            engine::Vec2 centre, float gap) {
  auto menu = engine::Menu::create();
  menu->setHandlerPriority(engine::TouchPriority::kHostOverlayMenu);
  float total = 0;
  for (const auto& item : items) total += item->getContentSize().width;
  // The count is unsigned, so subtracting 1 from an empty list would wrap to a huge number; hence
  // the check.
  if (!items.empty()) total += gap * static_cast<float>(items.size() - 1);
  // Starts at the row's left edge. Two buttons 200 wide with a gap of 40 take 440, so around a
  // centre of 340 the row starts at 120 and the buttons' centres fall at 220 and 460.
  float x = centre.x - total / 2;
  for (auto& item : items) {
    // The width is read before the item is moved into the menu, since the pointer is empty
    // afterwards.
    const float width = item->getContentSize().width;
    item->setPosition(x + width / 2, centre.y);
    x += width + gap;
    menu->addChild(std::move(item));
  }
  return menu;
}

std::shared_ptr<engine::LayerColor> makeNightCard(engine::Size size) {
  constexpr float kRimWidth = 8;
  constexpr float kStarSize = 26;
  constexpr float kStarInset = 24;
  using HostColors::kNight;
  using HostColors::kRim;
  // The rim is no outline but a full-size cream layer that shows around the smaller blue one: a
  // card 680 wide has an inside of 664, set in by 8. The stars get a higher z order to lie above
  // both.
  auto card = engine::LayerColor::create({kRim.r, kRim.g, kRim.b, 255}, size.width, size.height);
  auto inside = engine::LayerColor::create({kNight.r, kNight.g, kNight.b, 255},
                                           size.width - 2 * kRimWidth, size.height - 2 * kRimWidth);
  inside->setPosition(kRimWidth, kRimWidth);
  card->addChild(inside);
  const engine::Vec2 corners[] = {{kStarInset, kStarInset},
                                  {size.width - kStarInset, kStarInset},
                                  {kStarInset, size.height - kStarInset},
                                  {size.width - kStarInset, size.height - kStarInset}};
  for (const engine::Vec2& at : corners) {
    auto star = makeLabel("★", kStarSize, 0, engine::TextHAlignment::Center, HostColors::kStar);
    star->setPosition(at);
    card->addChild(star, 1);
  }
  return card;
}

void placeToast(engine::LayerColor& box, engine::Label& label, engine::Size window) {
  constexpr float kPaddingX = 28;
  constexpr float kPaddingY = 14;
  const engine::Size text = label.getContentSize();
  // The cap leaves 12 on each side of the window. It agrees with makeToast's wrap width: in a
  // window 640 wide, text wraps at 560, and the padding of 56 brings the box to 616, exactly the
  // cap.
  const float width = std::min(window.width - 24, text.width + 2 * kPaddingX);
  const float height = text.height + 2 * kPaddingY;
  box.setContentSize({width, height});
  box.setPosition((window.width - width) / 2, kToastFromBottom);
  // The label is a child of the box, so its position counts from the box's corner and not from the
  // window's.
  label.setPosition(width / 2, height / 2);
}

std::shared_ptr<engine::LayerColor> makeToast(const std::string& text, engine::Size window,
                                              double seconds) {
  constexpr float kTextSize = 26;
  // The size stays zero until placeToast knows which label is used.
  auto box = engine::LayerColor::create({20, 24, 48, 225}, 0, 0);
  auto label = makeLabel(text, kTextSize, window.width - 80, engine::TextHAlignment::Center,
                         HostColors::kCaption);
  // A one-line text is no wider than it needs; the wrap width only holds long ones in.
  auto oneLine = makeLabel(text, kTextSize);
  // The unwrapped label is only measured when it is too wide, and the wrapped one stays. The limit
  // has to equal the wrap width above.
  if (oneLine->getContentSize().width <= window.width - 80) label = oneLine;
  box->addChild(label);
  placeToast(*box, *label, window);
  using namespace engine;
  // The time counts from when the action runs, and the box then leaves its parent by itself, so
  // showToast needs no timer.
  box->runAction(sequence(delay(seconds), removeSelf()));
  return box;
}

std::shared_ptr<ModalLayer> ModalLayer::create(engine::Color4B color) {
  return std::make_shared<ModalLayer>(color);
}

void ModalLayer::onEnter() {
  // The base class enters first; an override of onEnter in a dialog must call this one, or the
  // layer is not registered and touches reach what lies below.
  engine::LayerColor::onEnter();
  // Window-sized, its dimming reaches into the bands beside the design rectangle too.
  registerTouchHandler(engine::TouchPriority::kHostOverlay, true);
}

bool ModalLayer::onTouchBegan(const engine::Touch&) {
  // Claims the touch wherever it lands, on the card or on the dimmed area around it, and does
  // nothing more with it.
  return true;
}

}  // namespace desktop
