#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/ClipStack.h"
#include "engine/render/DrawnArea.h"
#include "engine/render/FrameTransform.h"
#include "engine/render/RenderQueue.h"

namespace engine {

// Draws the engine's draw list with OpenGL ES 2 straight into the surface at its own pixel
// size, through the frame's design-to-pixels transform, as the SDL renderer does: no design-size
// framebuffer in between and no scaling pass. Axis-aligned edges land on whole pixels and keep
// one pixel at least, so thin rules survive any scale. Quads that share a texture, a blend state
// and a scissor go to the GPU in one draw call, and a frame's vertices in one buffer upload (in
// a browser every GL call crosses into the page's WebGL, so the fewer the better). GL ES 2 only
// (WebGL 1 runs the same code).
//
// On a CPU rasteriser every pixel of every quad costs, so there the renderer draws only what
// shows: a mostly transparent sprite through scissors around the part of it that is not (a few
// rectangles for a large one), and the backdrop around what opaque sprites later cover; untinted
// quads with a program that skips the multiply by white; and a backdrop that stays from frame to
// frame from a copy of the output taken once it is drawn (an output-sized texture, 8 MB at
// 1080 x 1920), as an unfiltered copy costs less than a filtered magnification. Scissors and the
// copy leave what each pixel gets as it was, so the pixels are the same to the bit; a GPU, where
// fragments are cheap and draws are not, draws the quads whole with one program.
//
// Needs a current GL ES 2 context on the calling thread for everything but construction and
// destruction's bookkeeping. GPU copies of textures are made on first draw, keyed by
// Texture2D::id(), and freed at the next frame after their Texture2D is destroyed (textures may
// die on any thread).
class GlesRenderer {
 public:
  struct Stats {
    std::size_t commands = 0;
    std::size_t uploads = 0;
    std::size_t skipped = 0;  // textures with no pixels, clipped-away commands
    std::size_t drawCalls = 0;
    double fragments = 0;  // pixels written, clears included
  };

  // A draw call as it went to GL, kept for a benchmark that draws the same with bare GL calls.
  struct RecordedDraw {
    std::string texture;  // the picture's key; empty for the renderer's own textures
    int textureWidth = 0;
    int textureHeight = 0;
    bool blend = false;
    bool scissored = false;
    ClipStack::PixelRect scissor{};
    // Four per quad: x, y in output pixels (y up), u, v, then r, g, b, a from 0 to 255.
    std::vector<float> vertices;
  };

  GlesRenderer();
  // Frees the GL objects in the context current now, which must be the one they were made in.
  ~GlesRenderer();
  GlesRenderer(const GlesRenderer&) = delete;
  GlesRenderer& operator=(const GlesRenderer&) = delete;

  // Draws a frame into `framebuffer` (the surface: 0) through `frame`; what the draw list leaves
  // uncovered shows `background`. The caller swaps buffers.
  void drawFrame(const RenderQueue& queue, const FrameTransform& frame,
                 Color3B background = Color3B::black(), unsigned int framebuffer = 0);
  // One pixel per design unit, into a framebuffer of the renderer's own: a picture of the design
  // area itself.
  void drawFrame(const RenderQueue& queue, Size designSize);
  // The path drawn before frames went straight to the surface (the scene at design size, then
  // scaled over the whole surface), kept only for the benchmark's comparison.
  void setScalesADesignFrame(bool on) { scalesADesignFrame_ = on; }
  // Draws as suits a CPU rasteriser (see above) whatever the GL is, or never; by default only on
  // one (Mesa's llvmpipe or softpipe, SwiftShader).
  void setDrawsLeast(bool on) { drawsLeast_ = on ? Choice::On : Choice::Off; }

  // The last frame drawn, as RGBA (top row first), at the size it was drawn; read before the
  // buffers are swapped.
  [[nodiscard]] bool readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height);

  // A surface was made again. Every GL name the current context still knows is freed; the rest
  // went with a lost context and are only forgotten. All are made again as they are next needed.
  void surfaceRecreated();
  // The context and everything in it are gone (the phone's surface was destroyed): GL names
  // are dropped without being freed and made again as they are next needed.
  void forgetGpuObjects();

  // The size of the last frame drawn, in pixels.
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  std::size_t uploadedTextureCount() const { return textures_.size(); }
  const Stats& lastFrameStats() const { return stats_; }
  // Keeps each frame's draw calls (from the next frame on), or stops.
  void setRecordsDraws(bool on) {
    recordsDraws_ = on;
    recorded_.clear();
  }
  const std::vector<RecordedDraw>& lastFrameDraws() const { return recorded_; }

 private:
  struct Uploaded {
    unsigned int name = 0;
    int width = 0;
    int height = 0;
    bool opaque = false;  // every pixel's alpha is 255
    std::string key;
    // What shows of each frame drawn so far, keyed by the frame's texel rectangle.
    std::unordered_map<std::uint64_t, DrawnArea> drawn;
  };
  struct Vertex {
    float x, y, u, v;
    std::uint8_t r, g, b, a;
  };

  bool ensureProgram();
  unsigned int link(const char* fragmentShader);
  void ensureTarget(int width, int height);
  Uploaded* textureFor(const Texture2D& texture);
  void freeDeadTextures();
  void deleteGpuObjects();
  void begin(unsigned int framebuffer, int width, int height);
  void drawCommands(const RenderQueue& queue, Color3B background);
  bool coversOutput(const DrawCommand& cmd);
  const DrawnArea* drawnAreaOf(Uploaded& uploaded, const Texture2D& texture, const Rect& frame);
  void addTexturedQuad(const DrawCommand& cmd, Uploaded& uploaded);
  // The pixels of an upright quad whose centres fall in a texel rectangle of its frame, those
  // within `inset` of its edges left out.
  ClipStack::PixelRect pixelsOf(const DrawCommand& cmd, const TexelRect& texels,
                                float inset = 0) const;
  std::vector<ClipStack::PixelRect> hiddenUnderOpaque(const std::vector<DrawCommand>& commands);
  // The backdrop but for `hidden`, from its copy when it has one.
  void drawAround(const DrawCommand& cmd, const std::vector<ClipStack::PixelRect>& hidden);
  // The backdrop itself through each of `around`.
  void drawAround(const DrawCommand& cmd, const std::vector<ClipStack::PixelRect>& around, int);
  std::vector<ClipStack::PixelRect> spansAround(
      const std::vector<ClipStack::PixelRect>& hidden) const;
  // Whether the backdrop has a copy to draw from; one that stayed since last frame is drawn
  // whole now and copied.
  enum class Backdrop { Direct, FromCopy, Drawn };
  Backdrop cachesBackdrop(const DrawCommand& cmd);
  void addQuad(const DrawCommand& cmd, unsigned int texture, bool blend, float u0, float v0,
               float u1, float v1, const ClipStack::PixelRect* scissor = nullptr);
  // Ends the batch being filled; its quads are drawn at the next submit.
  void flush();
  // Every batch ended so far drawn: the frame's vertices uploaded once, then one draw per batch.
  void submit();
  void applyScissor(const ClipStack::PixelRect* rect);
  void setViewport(int width, int height);
  void pushClip(const Rect& world);
  void popClip();

  unsigned int program_ = 0;       // texture times the vertex colour
  unsigned int plainProgram_ = 0;  // the texture as it is
  int scaleLocations_[2] = {-1, -1};
  unsigned int usedProgram_ = 0;
  unsigned int indexBuffer_ = 0;
  unsigned int vertexBuffer_ = 0;
  int scaledWidth_ = 0;  // the output size the programs' u_scale was set for
  int scaledHeight_ = 0;
  unsigned int white_ = 0;  // 1 x 1 white: solid quads share the textured path
  unsigned int framebuffer_ = 0;
  unsigned int target_ = 0;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  bool programFailed_ = false;
  bool scalesADesignFrame_ = false;
  enum class Choice { ByRenderer, On, Off };
  Choice drawsLeast_ = Choice::ByRenderer;
  bool cpuRasteriser_ = false;  // read from the context with the program
  bool trims_ = false;          // this frame draws as suits a CPU rasteriser

  unsigned int drawnFramebuffer_ = 0;  // where the last frame went
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  AffineTransform toPixels_;  // design units to framebuffer pixels (y up, as GL counts rows)

  // What a backdrop drawn is: its copy is good while this stays.
  struct BackdropKey {
    std::uint64_t texture = 0;
    float geometry[12] = {};
    Color4B color;
    bool flipX = false, flipY = false;
    int width = 0, height = 0;
    bool operator==(const BackdropKey&) const = default;
  };
  BackdropKey lastBackdrop_;
  BackdropKey copiedBackdrop_;
  unsigned int backdropCopy_ = 0;  // the backdrop as the output showed it, drawn unfiltered
  int backdropCopyWidth_ = 0;
  int backdropCopyHeight_ = 0;

  std::unordered_map<std::uint64_t, Uploaded> textures_;
  std::uint64_t destroyListener_ = 0;
  std::mutex deadMutex_;
  std::vector<std::uint64_t> dead_;

  // The vertices of every quad not yet drawn, and the batches they make (each a run of quads
  // drawn with one state).
  struct Batch {
    unsigned int texture = 0;
    bool blend = false;
    bool scissored = false;
    bool plain = false;
    ClipStack::PixelRect scissor{};
    std::size_t firstQuad = 0;
    std::size_t quads = 0;
  };
  void record(const Batch& batch);
  std::vector<Vertex> batch_;
  std::vector<Batch> batches_;
  std::size_t batchFirst_ = 0;  // the vertex the batch being filled starts at
  unsigned int batchTexture_ = 0;
  bool batchBlend_ = false;
  bool batchScissored_ = false;  // the batch is drawn through batchScissor_
  bool batchPlain_ = false;      // untinted and opaque: the plain program
  ClipStack::PixelRect batchScissor_{};
  // The GL state this renderer left, while glStateKnown_.
  static constexpr unsigned int kUnknownName = ~0u;
  bool glStateKnown_ = false;
  bool glScissored_ = false;
  bool glBlend_ = false;
  unsigned int boundTexture_ = kUnknownName;
  int viewportWidth_ = 0;
  int viewportHeight_ = 0;
  bool vertexArraysSet_ = false;
  ClipStack::PixelRect glScissor_{};
  ClipStack clips_;
  Stats stats_;
  bool recordsDraws_ = false;
  std::vector<RecordedDraw> recorded_;
};

}  // namespace engine
