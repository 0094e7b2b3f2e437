#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/text/Label.h"

// The building blocks of the desktop host's dialogs, drawn with engine nodes above the game.
namespace desktop {

inline constexpr const char* kHostFont = "fonts/HanaMinA.ttf";

namespace HostColors {
inline constexpr engine::Color3B kText{40, 40, 48};
inline constexpr engine::Color3B kPanel{248, 246, 240};
inline constexpr engine::Color3B kPrimary{46, 125, 200};
inline constexpr engine::Color3B kSecondary{150, 150, 158};
inline constexpr engine::Color3B kCaption{255, 255, 255};
// The game's own night-sky cards: a cream rim around a deep blue, with little stars.
inline constexpr engine::Color3B kNight{38, 48, 112};
inline constexpr engine::Color3B kRim{255, 243, 212};
inline constexpr engine::Color3B kStar{255, 232, 150};
inline constexpr engine::Color3B kSoftText{214, 220, 245};
}  // namespace HostColors

// A label in the host's font, wrapped to `width` when it is above zero, centred on its position.
std::shared_ptr<engine::Label> makeLabel(
    const std::string& text, float size, float width = 0,
    engine::TextHAlignment alignment = engine::TextHAlignment::Center,
    engine::Color3B color = HostColors::kText);

// A coloured button with a caption. Its caption label carries the tag kCaptionTag; "閉じる" and
// "キャンセル" are back buttons (engine::MenuItem::setBackButton).
inline constexpr int kCaptionTag = 1;
std::shared_ptr<engine::MenuItem> makeButton(const std::string& caption, engine::Size size,
                                             engine::Color3B color, std::function<void()> onPress);
// The caption of a button made by makeButton; empty for anything else.
std::string buttonCaption(const engine::MenuItem& item);

// A menu at the host's touch priority with the items in a row centred on `centre` (window
// coordinates), `gap` apart.
std::shared_ptr<engine::Menu> makeButtonRow(std::vector<std::shared_ptr<engine::MenuItem>> items,
                                            engine::Vec2 centre, float gap);

// A card in the game's style (the menu's frame): the cream rim, the night-blue inside, a star in
// each corner. Its content size is `size`; children go on top of it in its own coordinates.
std::shared_ptr<engine::LayerColor> makeNightCard(engine::Size size);

// A short notice in a small dark box at the bottom of the window, where neither the game's
// buttons nor its gauge are: sized to its text and centred. `box` holds `label` as its child.
inline constexpr float kToastFromBottom = 22;
void placeToast(engine::LayerColor& box, engine::Label& label, engine::Size window);
// A notice of that kind that removes itself after `seconds`.
std::shared_ptr<engine::LayerColor> makeToast(const std::string& text, engine::Size window,
                                              double seconds);

// A full-window layer that takes every touch while it is shown, so nothing under it can be
// tapped: the base of every dialog of the host.
class ModalLayer : public engine::LayerColor {
 public:
  static std::shared_ptr<ModalLayer> create(engine::Color4B color);
  explicit ModalLayer(engine::Color4B color) : engine::LayerColor(color) {}

  void onEnter() override;
  bool onTouchBegan(const engine::Touch& touch) override;
};

}  // namespace desktop
