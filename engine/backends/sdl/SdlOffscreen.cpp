#include "engine/backends/sdl/SdlOffscreen.h"

#include <SDL.h>

#include <string>

#include "engine/base/Log.h"

namespace engine {

SdlOffscreen::SdlOffscreen() {
  // The surface only hosts the renderer; every frame goes to a target texture of the frame's size.
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_) sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdlRenderer_) {
    log(LogLevel::Error, "render",
        std::string("cannot make the offscreen renderer: ") + SDL_GetError());
    return;
  }
  renderer_ = std::make_unique<SdlRenderer>(sdlRenderer_, SdlRenderer::Output::Texture);
}

SdlOffscreen::~SdlOffscreen() {
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

}  // namespace engine
