#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/ClipStack.h"
#include "engine/render/RenderQueue.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

// Draws the engine's draw list with an SDL renderer: every command 1:1 into a target the size
// of the window in design units, then that target scaled to the output once. Scaling once is
// what keeps the software renderer inside the frame budget: scaling every sprite on its own
// costs several times as much.
//
// GPU copies of textures are made on first draw, keyed by Texture2D::id(), and freed at the
// next frame after their Texture2D is destroyed. Main (drawing) thread only, except that
// textures may die on any thread.
class SdlRenderer {
 public:
  struct Stats {
    std::size_t commands = 0;
    std::size_t uploads = 0;
    std::size_t skipped = 0;  // textures with no pixels, clipped-away commands
  };

  // `renderer` stays the caller's and must outlive this.
  explicit SdlRenderer(SDL_Renderer* renderer);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Draws a frame into the design-size target (made or remade to `designSize`, rounded).
  void drawFrame(const RenderQueue& queue, Size designSize);
  // Shows the target scaled to the renderer's whole output and presents it.
  void present();
  // Shows the target scaled into `viewport` (output pixels, origin top-left) with `surround`
  // around it, and presents it.
  void present(const Rect& viewport, Color3B surround);

  // The last frame drawn, as RGBA (top row first), at design size.
  [[nodiscard]] bool readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height);
  // The last frame drawn as a PNG file.
  [[nodiscard]] bool saveFrame(const std::filesystem::path& file);
  // The last frame as a window of `frame` pixels shows it: scaled into `viewport` (origin
  // top-left), `surround` around it. RGBA, top row first.
  [[nodiscard]] bool readWindow(std::vector<std::uint8_t>& rgba, Size frame, const Rect& viewport,
                                Color3B surround);
  [[nodiscard]] bool saveWindow(const std::filesystem::path& file, Size frame, const Rect& viewport,
                                Color3B surround);

  // Drops every GPU copy and the target (after the device lost them); they are made again as
  // they are next drawn.
  void forgetTextures();

  int targetWidth() const { return targetWidth_; }
  int targetHeight() const { return targetHeight_; }
  std::size_t uploadedTextureCount() const { return textures_.size(); }
  const Stats& lastFrameStats() const { return stats_; }
  SDL_Renderer* sdlRenderer() const { return renderer_; }

 private:
  struct Uploaded {
    SDL_Texture* texture = nullptr;
    bool opaque = false;  // every pixel's alpha is 255: drawn without blending when not faded
  };
  Uploaded* textureFor(const Texture2D& texture);
  void ensureTarget(int width, int height);
  bool coversTarget(const DrawCommand& cmd);
  void freeDeadTextures();
  void drawTextured(const DrawCommand& cmd, const Uploaded& texture);
  void drawSolid(const DrawCommand& cmd);
  void pushClip(const Rect& world);
  void popClip();
  void applyClip();

  SDL_Renderer* renderer_;
  bool software_ = false;
  SDL_Texture* target_ = nullptr;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  std::unordered_map<std::uint64_t, Uploaded> textures_;
  std::uint64_t destroyListener_ = 0;
  std::mutex deadMutex_;
  std::vector<std::uint64_t> dead_;

  ClipStack clips_;
  Stats stats_;
};

}  // namespace engine
