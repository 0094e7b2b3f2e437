#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/ClipStack.h"
#include "engine/render/FrameTransform.h"
#include "engine/render/RenderQueue.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

// Draws the engine's draw list with an SDL renderer straight into its output, at the output's
// own pixel size, through the frame's design-to-pixels transform: no design-size frame in
// between and no scaling of the whole frame. Pictures drawn at their own size are copied pixel
// for pixel; scaled ones are filtered. Edges land on whole pixels, and anything with an extent
// keeps at least one pixel, so a one-unit rule survives a shrunken window.
//
// The output is the renderer's window, or a texture of the frame's size that is kept for reading
// back (offscreen drawing, screenshots, tests).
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

  enum class Output { Window, Texture };

  // `renderer` stays the caller's and must outlive this.
  explicit SdlRenderer(SDL_Renderer* renderer, Output output = Output::Window);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Draws a frame into the output through `frame`; what the draw list leaves uncovered shows
  // `background`.
  void drawFrame(const RenderQueue& queue, const FrameTransform& frame,
                 Color3B background = Color3B::black());
  // One pixel per design unit: a picture of the design area itself.
  void drawFrame(const RenderQueue& queue, Size designSize) {
    drawFrame(queue, FrameTransform::identity(designSize));
  }
  // Shows what was drawn.
  void present();

  // The last frame drawn, as RGBA (top row first), at the output's size. A window's frame can
  // be read only before it is presented.
  [[nodiscard]] bool readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height);
  // The last frame drawn as a PNG file.
  [[nodiscard]] bool saveFrame(const std::filesystem::path& file);

  // Drops every GPU copy and the target (after the device lost them); they are made again as
  // they are next drawn.
  void forgetTextures();

  // The size of the last frame drawn, in pixels.
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  std::size_t uploadedTextureCount() const { return textures_.size(); }
  const Stats& lastFrameStats() const { return stats_; }
  SDL_Renderer* sdlRenderer() const { return renderer_; }

 private:
  struct Uploaded {
    SDL_Texture* texture = nullptr;
    bool opaque = false;  // every pixel's alpha is 255: drawn without blending when not faded
    int scaleMode = -1;   // the SDL scale mode last set
  };
  Uploaded* textureFor(const Texture2D& texture);
  void ensureTarget(int width, int height);
  bool coversOutput(const DrawCommand& cmd);
  void freeDeadTextures();
  void drawTextured(const DrawCommand& cmd, Uploaded& texture);
  void drawSolid(const DrawCommand& cmd);
  void setScaleMode(Uploaded& uploaded, bool exact);
  void pushClip(const Rect& world);
  void popClip();
  void applyClip();

  SDL_Renderer* renderer_;
  Output output_;
  bool software_ = false;
  SDL_Texture* target_ = nullptr;  // the output, for Output::Texture
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  AffineTransform toPixels_;  // the frame's design units to output pixels
  std::unordered_map<std::uint64_t, Uploaded> textures_;
  std::uint64_t destroyListener_ = 0;
  std::mutex deadMutex_;
  std::vector<std::uint64_t> dead_;

  ClipStack clips_;
  Stats stats_;
};

}  // namespace engine
