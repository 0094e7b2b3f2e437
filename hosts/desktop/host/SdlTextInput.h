#pragma once

#include <string>

#include "engine/base/Geometry.h"

namespace engine {
class Director;
}

namespace desktop {

// Starts or stops SDL's text input (the input method's window goes beside `field`, a rectangle
// in design units). Does nothing while SDL's video is not running (headless runs).
void setSdlTextInput(bool active, engine::Rect field, const engine::Director& director);

// Puts the text on SDL's clipboard; false when SDL's video is not running or it refused.
bool setSdlClipboardText(const std::string& text);

}  // namespace desktop
