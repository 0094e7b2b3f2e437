#pragma once

// What the popups share: the dimming colour, the frames, the pressed tint, labels in the game's
// font, and pictures loaded from files rather than from the sheet.

#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "ui/PellmarkButton.h"

namespace Popup {

inline constexpr engine::Color4B kDimming{30, 30, 30, 220};
inline constexpr engine::Color3B kPressedTint{120, 120, 120};
inline constexpr const char* kSmallFrame = "popup_s.png";
inline constexpr const char* kMediumFrame = "popup_m.png";
inline constexpr const char* kLargeFrame = "popup_l.png";
inline constexpr const char* kCloseFrame = "pb_close.png";

// A frame of the sheet placed at the window centre.
std::shared_ptr<engine::Sprite> frameAtCentre(const std::string& frame);

// Labels over pictures (the sky, the sand, a button) wear this outline so they read on any
// of them.
inline constexpr engine::Color3B kOutlineColour{34, 28, 58};
inline constexpr int kOutlineWidth = 2;
// Gives a label over a picture the outline; returns it for chaining.
engine::Label& outlined(engine::Label& label);

// A label in the game's font, as wide as its text.
std::shared_ptr<engine::Label> label(const std::string& text, float size, engine::Vec2 at,
                                     engine::Color3B colour);
// A label in the game's font inside a box (a height of 0: as tall as the text needs).
std::shared_ptr<engine::Label> boxLabel(const std::string& text, float size, engine::Size box,
                                        engine::Vec2 at, engine::Color3B colour,
                                        engine::TextHAlignment h = engine::TextHAlignment::Left,
                                        engine::TextVAlignment v = engine::TextVAlignment::Top);

// Shows a picture file in an existing sprite: loaded as a sprite of its own, whose texture and
// whole texture rectangle the target takes over.
void showPicture(engine::Sprite& target, const std::string& file);

// A menu holding one item, lying over the window.
std::shared_ptr<engine::Menu> soloMenu(std::shared_ptr<engine::MenuItem> item);

// A button of a picture file whose pressed image is the same picture tinted.
std::shared_ptr<engine::MenuItem> makePictureItem(const std::string& file, engine::Vec2 at);
template <class T>
std::shared_ptr<engine::MenuItem> pictureButton(T* target, const std::string& file, engine::Vec2 at,
                                                void (T::*selector)(engine::MenuItem&)) {
  auto item = makePictureItem(file, at);
  item->setTarget(target, selector);
  return item;
}

// A button of a sheet frame whose pressed image is the same frame tinted.
template <class T>
std::shared_ptr<engine::MenuItem> frameButton(T* target, const std::string& frame, engine::Vec2 at,
                                              void (T::*selector)(engine::MenuItem&)) {
  auto item = PellmarkButton::createButton(target, frame, frame, std::nullopt, at, selector, "", 0,
                                           kPressedTint);
  // Every popup's close picture is its way back.
  item->setBackButton(frame == kCloseFrame);
  return item;
}

}  // namespace Popup
