#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/ClipStack.h"
#include "engine/render/RenderQueue.h"

namespace engine {

// Draws the engine's draw list with OpenGL ES 2: every command 1:1 into a framebuffer the size
// of the window in design units, then that framebuffer scaled once onto the surface, as the SDL
// renderer does. Quads that share a texture and a blend state go to the GPU in one draw call.
//
// Needs a current GL ES 2 context on the calling thread for everything but construction and
// destruction's bookkeeping. GPU copies of textures are made on first draw, keyed by
// Texture2D::id(), and freed at the next frame after their Texture2D is destroyed (textures may
// die on any thread). When the context is lost, forgetGpuObjects() drops every GL name unfreed.
class GlesRenderer {
 public:
  struct Stats {
    std::size_t commands = 0;
    std::size_t uploads = 0;
    std::size_t skipped = 0;  // textures with no pixels, clipped-away commands
    std::size_t drawCalls = 0;
  };

  GlesRenderer();
  // Frees the GL objects in the context current now, which must be the one they were made in.
  ~GlesRenderer();
  GlesRenderer(const GlesRenderer&) = delete;
  GlesRenderer& operator=(const GlesRenderer&) = delete;

  // Draws a frame into the design-size framebuffer (made or remade to `designSize`, rounded).
  void drawFrame(const RenderQueue& queue, Size designSize);
  // Draws the last frame scaled over the whole surface (`framebuffer`, `width` x `height`
  // pixels). The caller swaps buffers.
  void present(int width, int height, unsigned int framebuffer = 0);

  // The last frame drawn, as RGBA (top row first), at design size.
  [[nodiscard]] bool readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height);

  // The context and everything in it are gone (the phone's surface was destroyed): GL names
  // are dropped without being freed and made again as they are next needed.
  void forgetGpuObjects();

  int targetWidth() const { return targetWidth_; }
  int targetHeight() const { return targetHeight_; }
  std::size_t uploadedTextureCount() const { return textures_.size(); }
  const Stats& lastFrameStats() const { return stats_; }

 private:
  struct Uploaded {
    unsigned int name = 0;
    int width = 0;
    int height = 0;
    bool opaque = false;  // every pixel's alpha is 255
  };
  struct Vertex {
    float x, y, u, v;
    std::uint8_t r, g, b, a;
  };

  bool ensureProgram();
  void ensureTarget(int width, int height);
  const Uploaded* textureFor(const Texture2D& texture);
  void freeDeadTextures();
  void deleteGpuObjects();
  void addQuad(const DrawCommand& cmd, unsigned int texture, bool blend, float u0, float v0,
               float u1, float v1);
  void flush();
  void pushClip(const Rect& world);
  void popClip();
  void applyClip();

  unsigned int program_ = 0;
  int scaleLocation_ = -1;
  int textureLocation_ = -1;
  unsigned int indexBuffer_ = 0;
  unsigned int white_ = 0;  // 1 x 1 white: solid quads share the textured path
  unsigned int framebuffer_ = 0;
  unsigned int target_ = 0;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  bool programFailed_ = false;

  std::unordered_map<std::uint64_t, Uploaded> textures_;
  std::uint64_t destroyListener_ = 0;
  std::mutex deadMutex_;
  std::vector<std::uint64_t> dead_;

  std::vector<Vertex> batch_;
  unsigned int batchTexture_ = 0;
  bool batchBlend_ = false;
  ClipStack clips_;
  Stats stats_;
};

}  // namespace engine
