#pragma once

// What the two video popups share: the dimming behind them, their frame and the way it pops in.

#include <memory>

#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"

namespace SmallPopup {

inline constexpr float kPopScale = 1.1f;
inline constexpr double kPopSeconds = 0.05;
inline constexpr float kStartScale = 0.1f;

// The window-sized dimming layer at (0, 0).
std::shared_ptr<engine::LayerColor> shadow();
// "popup_s.png" at the window centre, small and hidden until it pops in.
std::shared_ptr<engine::Sprite> frame();
// The frame shows and swells to 1.1, then settles at 1.0; the banner and the native advert go.
void popIn(engine::Sprite& frame);
}  // namespace SmallPopup
