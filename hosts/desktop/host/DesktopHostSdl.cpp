// The desktop host's side of SDL: text input for the name field, the clipboard for shares.
#include <SDL.h>

#include <cmath>

#include "engine/director/Director.h"
#include "hosts/desktop/host/DesktopHost.h"
#include "hosts/desktop/host/SdlTextInput.h"

namespace desktop {

// The field arrives in design units and goes to SDL as whole window pixels, so it depends on the
// director's current scale and viewport. Before SDL's video part is running, the call has no
// effect.
void setSdlTextInput(bool active, engine::Rect field, const engine::Director& director) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (!active) {
    SDL_StopTextInput();
    return;
  }
  // Design units (origin bottom-left) to the window's pixels (origin top-left).
  const float scale = director.getContentScale();
  const engine::Rect viewport = director.getViewport();
  // Flips the vertical axis by measuring from the window's top to the field's upper edge. With a
  // height of 1000 and a field at y 600 that is 80 high, top is 320; at scale 0.5 and viewport y
  // 10, rect.y becomes 170.
  const float top = director.getWinSize().height - (field.origin.y + field.size.height);
  SDL_Rect rect;
  rect.x = static_cast<int>(std::lround(viewport.origin.x + field.origin.x * scale));
  rect.y = static_cast<int>(std::lround(viewport.origin.y + top * scale));
  rect.w = static_cast<int>(std::lround(field.size.width * scale));
  rect.h = static_cast<int>(std::lround(field.size.height * scale));
  SDL_SetTextInputRect(&rect);
  SDL_StartTextInput();
}

// True only when SDL took the text; SDL reports success as 0. The text ends at its first NUL.
bool setSdlClipboardText(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_SetClipboardText(text.c_str()) == 0;
}

bool DesktopHost::handleSdlEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_TEXTINPUT:
      if (!isTextInputActive()) return false;
      textInput(event.text.text);
      return true;
    case SDL_TEXTEDITING:
      // Unfinished input-method text follows the same rule as finished text: without an active
      // name input it is left to the caller.
      if (!isTextInputActive()) return false;
      textEditing(event.edit.text);
      return true;
    case SDL_KEYDOWN:
      switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
          return keyPressed(Key::Backspace);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          return keyPressed(Key::Return);
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
          return keyPressed(Key::Escape);
        default:
          // While the name is being typed, other keys are swallowed too, so letters don't also act
          // as game keys.
          return isTextInputActive();
      }
    case SDL_KEYUP:
      // Judged by the state at release, not at the press.
      return isTextInputActive();
    default:
      return false;
  }
}

}  // namespace desktop
