#pragma once

#include <memory>

#include "engine/backends/sdl/SdlRenderer.h"

struct SDL_Surface;

namespace engine {

// SDL's software renderer on a memory surface: draws frames with no window and no display, for
// `--headless --screenshot` and render tests. Needs no SDL subsystem.
class SdlOffscreen {
 public:
  SdlOffscreen();
  ~SdlOffscreen();
  SdlOffscreen(const SdlOffscreen&) = delete;
  SdlOffscreen& operator=(const SdlOffscreen&) = delete;

  // False (logged) when SDL could not make the renderer.
  bool isReady() const { return renderer_ != nullptr; }
  SdlRenderer& renderer() { return *renderer_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
};

}  // namespace engine
