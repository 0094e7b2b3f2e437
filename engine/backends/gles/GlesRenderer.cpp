/*
 * Draws a queue of quads with OpenGL ES 2, in painter's order and with few GL calls. Each frame
 * makes sure the programs exist, frees dead textures, sets the state in begin, and turns commands
 * into vertices that addQuad groups into runs of equal texture, blending, scissor and program;
 * submit uploads them together and draws run by run. When trims_ is on, transparent parts of
 * sprites and hidden parts of the backdrop are cut away with scissors. GL names and a mirror of
 * the GL state are kept between frames, so whatever changes a binding or loses the context must
 * update or reset that mirror. GL calls need the context current on the calling thread.
 */
#include "engine/backends/gles/GlesRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "engine/base/Log.h"
#include "engine/textures/Texture2D.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "render";
// Quads per upload: their vertices stay within 16-bit indices.
constexpr std::size_t kMaxBatchQuads = 8192;

// Positions arrive in output pixels and u_scale is 2 / size, so on an 800 pixel wide output x = 0,
// 400 and 800 become -1, 0 and 1.
constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform vec2 u_scale;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
  gl_Position = vec4(a_position * u_scale - 1.0, 0.0, 1.0);
  v_texCoord = a_texCoord;
  v_color = a_color;
}
)";

// Colour and alpha are multiplied separately by the tint and are not premultiplied, which is what
// the blend function set in begin expects.
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
  gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// For quads drawn untinted at full opacity, the most of a frame: a CPU rasteriser spends a tenth
// of a pixel's time on the multiply by white.
constexpr const char* kPlainFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_texCoord;
void main() {
  gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// Fixed locations shared by both programs, so one vertex layout serves them and a change of
// program needs no new attribute pointers.
enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColor = 2 };

// Also the least extent snapSpan widens to a pixel, and the tolerance for calling a backdrop's
// scale one to one.
constexpr float kAxisEpsilon = 1e-5f;
// Opaque parts smaller than this square, or thinner than the side, are drawn over the backdrop
// as before: the draws a hole costs would outweigh the pixels.
constexpr int kHiddenAtLeast = 24;
// Both limits apply: 12x48 is kept with 576 pixels, 20x20 is dropped with 400, and 8x100 is
// dropped for its side.
constexpr int kHiddenSideAtLeast = 12;
// In output pixels, taken off each side of an opaque sprite part before it may hide the backdrop.
constexpr float kHiddenInset = 1.0f / 64;
constexpr std::size_t kHiddenAtMost = 64;

int roundToInt(float v) {
  return static_cast<int>(std::lround(v));
}

bool isAxisAligned(const AffineTransform& t) {
  return std::fabs(t.b) < kAxisEpsilon && std::fabs(t.c) < kAxisEpsilon;
}

// Where the edges at `a` and `b` land on whole pixels, in the same order; anything with an
// extent keeps one pixel at least, so a thin rule never drops out of a shrunken frame.
void snapSpan(float& a, float& b) {
  // The order of a and b is restored at the end, so a mirrored quad keeps each texture coordinate
  // at its own corner.
  const float lo = std::min(a, b);
  const float hi = std::max(a, b);
  // The size rounded on its own, so a picture drawn at its own size stays pixel for pixel.
  const float from = std::round(lo);
  // An edge pair 10.4 and 20.6 gives 10 and 20, because the extent 10.2 rounds to 10. A rule from
  // 10.4 to 10.6 would give 10 and 10 and is widened to 10 and 11.
  float to = from + std::round(hi - lo);
  if (to == from && hi - lo > kAxisEpsilon) to = from + 1;
  if (a <= b) {
    a = from;
    b = to;
  } else {
    a = to;
    b = from;
  }
}

// Returns 0 after logging when compilation fails; the failed shader is already deleted, so the
// caller has nothing to free for it.
GLuint compile(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char info[512] = {};
    glGetShaderInfoLog(shader, sizeof info, nullptr, info);
    log(LogLevel::Error, kTag, std::string("shader does not compile: ") + info);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Leaves the new texture bound on the active unit, which is why textureFor and ensureTarget set
// boundTexture_ right after it. A null `rgba` allocates storage with undefined contents, for
// textures that are rendered or copied into.
GLuint makeTexture(int width, int height, const void* rgba, GLint filter) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // Pictures of any size, which ES 2 allows only clamped and without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return name;
}

}  // namespace

// A texture may be destroyed on a thread without the GL context, so the listener just queues its
// id under the lock; freeDeadTextures deletes the GL texture at the start of a later frame.
GlesRenderer::GlesRenderer() {
  destroyListener_ = Texture2D::addDestroyListener([this](std::uint64_t id) {
    std::lock_guard lock(deadMutex_);
    dead_.push_back(id);
  });
  batch_.reserve(4 * 256);
}

// The listener captures `this`, so it is removed before the members it writes to go away. The GL
// deletions need the context that owns the names to be current.
GlesRenderer::~GlesRenderer() {
  Texture2D::removeDestroyListener(destroyListener_);
  deleteGpuObjects();
}

// For names known to belong to the current context. After a possible context loss surfaceRecreated
// is the one to use, as it first asks GL whether it knows each name.
void GlesRenderer::deleteGpuObjects() {
  for (auto& [id, uploaded] : textures_) {
    if (uploaded.name) glDeleteTextures(1, &uploaded.name);
  }
  if (white_) glDeleteTextures(1, &white_);
  if (target_) glDeleteTextures(1, &target_);
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (backdropCopy_) glDeleteTextures(1, &backdropCopy_);
  if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
  if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
  if (program_) glDeleteProgram(program_);
  if (plainProgram_) glDeleteProgram(plainProgram_);
  forgetGpuObjects();
}

// Call with the new context current. Afterwards nothing is uploaded: programs, buffers and
// textures are made again on demand by the next frame, the textures from the pixels their
// Texture2D still holds.
void GlesRenderer::surfaceRecreated() {
  // A name the current context does not know belonged to a lost one: freeing it here could hit
  // an object of the new context's own.
  auto dropTexture = [](unsigned int& name) {
    if (name && glIsTexture(name) == GL_TRUE) glDeleteTextures(1, &name);
    name = 0;
  };
  for (auto& [id, uploaded] : textures_) dropTexture(uploaded.name);
  dropTexture(white_);
  dropTexture(target_);
  dropTexture(backdropCopy_);
  if (framebuffer_ && glIsFramebuffer(framebuffer_) == GL_TRUE) {
    glDeleteFramebuffers(1, &framebuffer_);
  }
  if (indexBuffer_ && glIsBuffer(indexBuffer_) == GL_TRUE) glDeleteBuffers(1, &indexBuffer_);
  if (vertexBuffer_ && glIsBuffer(vertexBuffer_) == GL_TRUE) glDeleteBuffers(1, &vertexBuffer_);
  if (program_ && glIsProgram(program_) == GL_TRUE) glDeleteProgram(program_);
  if (plainProgram_ && glIsProgram(plainProgram_) == GL_TRUE) glDeleteProgram(plainProgram_);
  forgetGpuObjects();
}

// Makes no GL calls, so names still alive must be deleted before it. Clearing glStateKnown_ makes
// begin set all state again, clearing programFailed_ allows another compile, and the zero output
// size makes readFrame return false until something is drawn.
void GlesRenderer::forgetGpuObjects() {
  textures_.clear();
  white_ = target_ = framebuffer_ = indexBuffer_ = vertexBuffer_ = program_ = plainProgram_ = 0;
  scaledWidth_ = scaledHeight_ = 0;
  glStateKnown_ = false;
  backdropCopy_ = 0;
  backdropCopyWidth_ = backdropCopyHeight_ = 0;
  lastBackdrop_ = copiedBackdrop_ = {};
  targetWidth_ = targetHeight_ = 0;
  programFailed_ = false;
  batch_.clear();
  batches_.clear();
  batchFirst_ = 0;
  drawnFramebuffer_ = 0;
  outputWidth_ = outputHeight_ = 0;
}

// Builds one program from the shared vertex shader and the given fragment shader; 0 on failure,
// with the partial objects deleted.
unsigned int GlesRenderer::link(const char* fragmentShader) {
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentShader);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Locations bound by name take effect at the next link, so these calls must come before
  // glLinkProgram.
  glBindAttribLocation(program, kPosition, "a_position");
  glBindAttribLocation(program, kTexCoord, "a_texCoord");
  glBindAttribLocation(program, kColor, "a_color");
  glLinkProgram(program);
  // Attached shaders are just marked here; GL frees them together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char info[512] = {};
    glGetProgramInfoLog(program, sizeof info, nullptr, info);
    log(LogLevel::Error, kTag, std::string("shaders do not link: ") + info);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Creates everything a frame needs besides picture textures, once per context. A failure is
// remembered, so a driver that rejects the shaders is not asked to compile them, and does not fill
// the log, every frame.
bool GlesRenderer::ensureProgram() {
  if (program_) return true;
  if (programFailed_) return false;
  program_ = link(kFragmentShader);
  plainProgram_ = program_ ? link(kPlainFragmentShader) : 0;
  // Both programs or neither: addQuad and begin use the pair without checking either one.
  if (!program_ || !plainProgram_) {
    if (program_) glDeleteProgram(program_);
    program_ = plainProgram_ = 0;
    programFailed_ = true;
    return false;
  }
  // Slot 0 is the tinting program and slot 1 the plain one, the same numbering begin uses. A
  // uniform is set on the program in use, hence glUseProgram first; the sampler stays at texture
  // unit 0 from here on.
  for (int k = 0; k < 2; ++k) {
    const GLuint program = k == 0 ? program_ : plainProgram_;
    scaleLocations_[k] = glGetUniformLocation(program, "u_scale");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
  }
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string_view name = renderer ? renderer : "";
  // Mesa's and Google's software renderers. Under Choice::ByRenderer this decides in begin whether
  // the trimming that saves fragments at the price of more draw calls is worth doing.
  cpuRasteriser_ = name.find("llvmpipe") != std::string_view::npos ||
                   name.find("softpipe") != std::string_view::npos ||
                   name.find("SwiftShader") != std::string_view::npos;

  // Two triangles per quad, the same for every batch.
  std::vector<GLushort> indices(kMaxBatchQuads * 6);
  // Quad 1 gets the indices 4, 5, 6, 4, 6, 7. The last quad, 8191, ends at vertex 32767, within
  // the range of GLushort.
  for (std::size_t q = 0; q < kMaxBatchQuads; ++q) {
    const auto v = static_cast<GLushort>(q * 4);
    const GLushort quad[6] = {v, static_cast<GLushort>(v + 1), static_cast<GLushort>(v + 2),
                              v, static_cast<GLushort>(v + 2), static_cast<GLushort>(v + 3)};
    std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
  }
  glGenBuffers(1, &indexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
               indices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &vertexBuffer_);
  // No output has this size, as widths and heights are at least 1, so the next begin is sure to
  // set u_scale in the new programs.
  scaledWidth_ = scaledHeight_ = 0;

  // Solid quads sample this single white texel, so the tinting shader gives exactly their own
  // colour and they need no program of their own.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  white_ = makeTexture(1, 1, white, GL_NEAREST);
  glStateKnown_ = false;  // programs used and buffers bound here
  return true;
}

void GlesRenderer::freeDeadTextures() {
  std::vector<std::uint64_t> dead;
  {
    // The ids are taken out under the lock and the GL work done after it, so a thread destroying a
    // texture does not wait for the driver.
    std::lock_guard lock(deadMutex_);
    dead.swap(dead_);
  }
  for (std::uint64_t id : dead) {
    auto it = textures_.find(id);
    // The listener hears of every destroyed texture, including ones this renderer never drew.
    if (it == textures_.end()) continue;
    if (it->second.name) glDeleteTextures(1, &it->second.name);
    textures_.erase(it);
  }
}

// Makes the off-screen texture and framebuffer for a frame at design size and keeps them while the
// size stays. On failure target_ is 0, which both drawFrame functions test before drawing.
void GlesRenderer::ensureTarget(int width, int height) {
  if (target_ && width == targetWidth_ && height == targetHeight_) return;
  if (target_) glDeleteTextures(1, &target_);
  if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
  // Filtered when it is scaled onto the surface.
  target_ = makeTexture(width, height, nullptr, GL_LINEAR);
  boundTexture_ = target_;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    logOnce("gles-target", LogLevel::Error, kTag,
            "cannot make the " + std::to_string(width) + "x" + std::to_string(height) +
                " frame target");
    glDeleteTextures(1, &target_);
    target_ = 0;
    targetWidth_ = targetHeight_ = 0;
    return;
  }
  targetWidth_ = width;
  targetHeight_ = height;
}

// Finds the GL copy of a texture, uploading it the first time it is drawn. Null means there is
// nothing to draw: no pixels, too few of them, or a side above the GPU's limit. That verdict holds
// until the texture dies or the GL objects are dropped.
GlesRenderer::Uploaded* GlesRenderer::textureFor(const Texture2D& texture) {
  if (auto it = textures_.find(texture.id()); it != textures_.end()) {
    return it->second.name ? &it->second : nullptr;
  }
  Uploaded uploaded;
  const int w = texture.width();
  const int h = texture.height();
  // Four bytes per pixel: a 100x50 picture needs 20000, and a shorter buffer would make
  // glTexImage2D read past its end.
  if (texture.hasPixels() && w > 0 && h > 0 &&
      texture.pixels().size() >= static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (w <= maxSize && h <= maxSize) {
      uploaded.name = makeTexture(w, h, texture.pixels().data(), GL_LINEAR);
      boundTexture_ = uploaded.name;
      uploaded.width = w;
      uploaded.height = h;
      uploaded.opaque = true;
      uploaded.key = texture.key();
      const auto& px = texture.pixels();
      // Alpha is every fourth byte, from offset 3, and the scan stops at the first that is not
      // 255. A fully opaque picture is drawn without blending and can serve as the backdrop.
      for (std::size_t i = 3; i < px.size() && uploaded.opaque; i += 4)
        uploaded.opaque = px[i] == 255;
      ++stats_.uploads;
    } else {
      log(LogLevel::Error, kTag,
          "cannot upload '" + texture.key() + "' (" + std::to_string(w) + "x" + std::to_string(h) +
              "): larger than " + std::to_string(maxSize));
    }
  } else {
    logOnce("render-no-pixels:" + texture.key(), LogLevel::Warning, kTag,
            "'" + texture.key() + "' has no pixels; it is not drawn");
  }
  // A texture that cannot be shown is remembered too, so it is not retried every frame.
  auto& slot = textures_[texture.id()] = uploaded;
  return slot.name ? &slot : nullptr;
}

// Prepares the state and the batch for drawing into `framebuffer` at the given pixel size. Must
// run before drawCommands or submit, and after toPixels_ and the programs are set up.
// `framebuffer` also becomes the one readFrame reads.
void GlesRenderer::begin(unsigned int framebuffer, int width, int height) {
  // In a browser each GL call costs microseconds of the page's thread, so the state a frame
  // leaves is kept for the next while no other renderer has drawn on this thread since; what
  // a host may change between frames (the framebuffer, for a read back) is set every frame.
  static thread_local const GlesRenderer* lastToDraw = nullptr;
  // Another renderer on this thread may have changed any of the mirrored state, so the mirror is
  // discarded and set from scratch.
  if (lastToDraw != this) glStateKnown_ = false;
  lastToDraw = this;
  if (!glStateKnown_) {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    // Alpha is blended with its own factors so that drawing over an opaque output keeps it opaque:
    // source alpha 0.5 over 1 gives 0.5 + 1 * 0.5 = 1. The colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glScissored_ = false;
    glBlend_ = false;
    usedProgram_ = 0;
    // Matches no real texture name, so the first run of the frame binds its texture.
    boundTexture_ = kUnknownName;
    viewportWidth_ = viewportHeight_ = 0;
    vertexArraysSet_ = false;
    glStateKnown_ = true;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  setViewport(width, height);
  batchScissored_ = false;
  // Set again only when the output's size changes: the uniform stays with its program.
  if (width != scaledWidth_ || height != scaledHeight_) {
    // Counts down so that program_ is the one left in use, as usedProgram_ then records.
    for (int k = 1; k >= 0; --k) {
      glUseProgram(k == 0 ? program_ : plainProgram_);
      glUniform2f(scaleLocations_[k], 2.0f / static_cast<float>(width),
                  2.0f / static_cast<float>(height));
    }
    scaledWidth_ = width;
    scaledHeight_ = height;
    usedProgram_ = program_;
  }
  batchPlain_ = false;
  batchBlend_ = false;
  batchTexture_ = 0;
  batch_.clear();
  batches_.clear();
  batchFirst_ = 0;
  // Clips left open by an unbalanced queue do not carry over into this frame.
  clips_.clear();
  drawnFramebuffer_ = framebuffer;
  outputWidth_ = width;
  outputHeight_ = height;
  // The old path is kept as it was drawn, for the benchmark's comparison.
  trims_ = !scalesADesignFrame_ &&
           (drawsLeast_ == Choice::On || (drawsLeast_ == Choice::ByRenderer && cpuRasteriser_));
}

// Tells whether a command fills every output pixel with an opaque colour, so that nothing beneath
// it shows. It is asked of the first command, before any clip can be in force, and uploads that
// command's texture if need be.
bool GlesRenderer::coversOutput(const DrawCommand& cmd) {
  if (cmd.color.a != 255) return false;
  if (cmd.kind == DrawCommand::Kind::TexturedQuad) {
    const Uploaded* uploaded = cmd.texture ? textureFor(*cmd.texture) : nullptr;
    if (!uploaded || !uploaded->opaque) return false;
  } else if (cmd.kind != DrawCommand::Kind::SolidQuad) {
    return false;
  }
  const AffineTransform t = toPixels_ * cmd.transform;
  if (!isAxisAligned(t)) return false;
  float x0 = t.tx, x1 = t.tx + t.a * cmd.size.width;
  float y0 = t.ty, y1 = t.ty + t.d * cmd.size.height;
  // Snapped as addQuad will snap it: an edge at 0.3 rounds to 0 and still counts as covering the
  // first pixel.
  snapSpan(x0, x1);
  snapSpan(y0, y1);
  return std::min(x0, x1) <= 0 && std::min(y0, y1) <= 0 &&
         std::max(x0, x1) >= static_cast<float>(outputWidth_) &&
         std::max(y0, y1) >= static_cast<float>(outputHeight_);
}

// Draws one frame's commands in queue order, after either a clear or a backdrop that replaces it.
// Expects begin to have run; leaves no vertices pending and the scissor test off.
void GlesRenderer::drawCommands(const RenderQueue& queue, Color3B background) {
  const std::vector<DrawCommand>& commands = queue.commands();
  // On a tiled GPU a clear is nearly free, and it tells the driver the old contents are not
  // needed; on a CPU rasteriser it is a full-surface pass, skipped under an opaque backdrop.
  const bool backdrop = !commands.empty() && coversOutput(commands.front());
  if (!backdrop) {
    glClearColor(static_cast<float>(background.r) / 255.0f,
                 static_cast<float>(background.g) / 255.0f,
                 static_cast<float>(background.b) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear is counted as one write per output pixel, so the statistic can be compared with a
    // frame that skips it.
    stats_.fragments += static_cast<double>(outputWidth_) * static_cast<double>(outputHeight_);
  }
  std::size_t first = 0;
  if (backdrop && trims_) {
    // What opaque sprites later hide of the backdrop is left out of it: they set those pixels
    // whatever is under them.
    // And a backdrop that stays from frame to frame is copied from a picture of itself at the
    // output's size, taken once: a filtered magnification costs a CPU rasteriser a quarter more
    // than a copy.
    const std::vector<ClipStack::PixelRect> hidden = hiddenUnderOpaque(commands);
    ++stats_.commands;
    drawAround(commands.front(), hidden);
    // The backdrop has been drawn by drawAround. Without trims_ it stays in the loop and is drawn
    // like any other command.
    first = 1;
  }
  for (std::size_t i = first; i < commands.size(); ++i) {
    const DrawCommand& cmd = commands[i];
    ++stats_.commands;
    switch (cmd.kind) {
      // Clip commands are handled ahead of the hidesAll test; skipping a push or pop while
      // everything is hidden would unbalance the stack.
      case DrawCommand::Kind::PushClip:
        pushClip(cmd.clip);
        continue;
      case DrawCommand::Kind::PopClip:
        popClip();
        continue;
      default:
        break;
    }
    if (clips_.hidesAll()) {
      ++stats_.skipped;
      continue;
    }
    if (cmd.kind == DrawCommand::Kind::SolidQuad) {
      // All four corners sample the middle of the white texel.
      addQuad(cmd, white_, cmd.color.a != 255, 0.5f, 0.5f, 0.5f, 0.5f);
      continue;
    }
    Uploaded* uploaded = cmd.texture ? textureFor(*cmd.texture) : nullptr;
    if (!uploaded) {
      ++stats_.skipped;
      continue;
    }
    addTexturedQuad(cmd, *uploaded);
  }
  submit();
  // glClear respects the scissor test, so one left on would limit the next frame's clear to its
  // rectangle.
  applyScissor(nullptr);
}

// Returns which parts of a sprite's frame show and which are solid, scanning the pixels once per
// frame rectangle and keeping the result with the uploaded texture. Null means the frame cannot be
// analysed, and the caller draws it whole or ignores it as cover.
const DrawnArea* GlesRenderer::drawnAreaOf(Uploaded& uploaded, const Texture2D& texture,
                                           const Rect& frame) {
  // Only whole texels: a bar's partial frame is drawn as it is.
  const auto x = static_cast<int>(frame.minX());
  const auto y = static_cast<int>(frame.minY());
  const auto w = static_cast<int>(frame.size.width);
  const auto h = static_cast<int>(frame.size.height);
  if (static_cast<float>(x) != frame.minX() || static_cast<float>(y) != frame.minY() ||
      static_cast<float>(w) != frame.size.width || static_cast<float>(h) != frame.size.height ||
      x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 0xffff || y + h > 0xffff) {
    return nullptr;
  }
  // The range test above keeps each number within 16 bits, so different frames cannot share a key:
  // x 1, y 2, w 3, h 4 give 0x0001000200030004.
  const std::uint64_t key = (static_cast<std::uint64_t>(x) << 48) |
                            (static_cast<std::uint64_t>(y) << 32) |
                            (static_cast<std::uint64_t>(w) << 16) | static_cast<std::uint64_t>(h);
  if (auto it = uploaded.drawn.find(key); it != uploaded.drawn.end()) return &it->second;
  DrawnArea area;
  if (texture.hasPixels()) {
    area = findDrawnArea(texture.pixels(), texture.width(), texture.height(), {x, y, w, h});
  }
  return &(uploaded.drawn[key] = std::move(area));
}

// Adds a sprite, leaving out its fully transparent parts when trims_ is on. The trimmed draws use
// the full quad and its full texture coordinates with a scissor for each visible part, so the
// remaining pixels are sampled exactly as in an untrimmed draw.
void GlesRenderer::addTexturedQuad(const DrawCommand& cmd, Uploaded& uploaded) {
  const Rect& tr = cmd.textureRect;
  const auto w = static_cast<float>(uploaded.width);
  const auto h = static_cast<float>(uploaded.height);
  // Texel edges divided by the texture size. For rows 20 to 50 of a texture 100 high, vBottom is
  // 0.5 and vTop 0.2.
  float u0 = tr.minX() / w;
  float u1 = tr.maxX() / w;
  // Rows are uploaded top first: the quad's bottom edge samples the rect's bottom.
  float vBottom = tr.maxY() / h;
  float vTop = tr.minY() / h;
  if (cmd.flipX) std::swap(u0, u1);
  if (cmd.flipY) std::swap(vBottom, vTop);
  const bool blend = !uploaded.opaque || cmd.color.a != 255;
  // An opaque picture has nothing transparent to trim, so its pixels are not searched.
  const DrawnArea* area =
      uploaded.opaque || !trims_ ? nullptr : drawnAreaOf(uploaded, *cmd.texture, tr);
  if (!area || area->whole) {
    addQuad(cmd, uploaded.name, blend, u0, vBottom, u1, vTop);
    return;
  }
  if (area->rects.empty()) {
    ++stats_.skipped;  // nothing in it shows
    return;
  }
  // Where a texel edge of the frame lands, as a fraction of the quad's own span.
  auto across = [&](float tx) {
    const float f = (tx - tr.minX()) / tr.size.width;
    return cmd.flipX ? 1 - f : f;
  };
  // Texel rows count downwards and the quad's height upwards, so this measures from the frame's
  // bottom row: with rows 20 to 50, edge 20 gives 1 and edge 35 gives 0.5.
  auto up = [&](float ty) {
    const float f = (tr.maxY() - ty) / tr.size.height;
    return cmd.flipY ? 1 - f : f;
  };
  // addQuad uses a scissor it is handed in place of the current clip, so the clip has to be worked
  // in here. Without overlap a side comes out zero or negative, which is tested before drawing.
  auto clipped = [&](ClipStack::PixelRect r) {
    if (!clips_.empty()) {
      const ClipStack::PixelRect& c = clips_.top();
      const int x0 = std::max(r.x, c.x);
      const int y0 = std::max(r.y, c.y);
      const int x1 = std::min(r.x + r.w, c.x + c.w);
      const int y1 = std::min(r.y + r.h, c.y + c.h);
      r = {x0, y0, x1 - x0, y1 - y0};
    }
    return r;
  };
  const AffineTransform t = toPixels_ * cmd.transform;
  if (!isAxisAligned(t)) {
    // Turned: one scissor around the whole of what shows, its corners carried through.
    TexelRect all = area->rects.front();
    // A single box, since the upright boxes around several turned parts could overlap, and
    // translucent pixels in the overlap would be blended twice.
    for (const TexelRect& r : area->rects) {
      const int x0 = std::min(all.x, r.x);
      const int y0 = std::min(all.y, r.y);
      const int x1 = std::max(all.x + all.w, r.x + r.w);
      const int y1 = std::max(all.y + all.h, r.y + r.h);
      all = {x0, y0, x1 - x0, y1 - y0};
    }
    const float fx[2] = {across(static_cast<float>(all.x)),
                         across(static_cast<float>(all.x + all.w))};
    const float fy[2] = {up(static_cast<float>(all.y)), up(static_cast<float>(all.y + all.h))};
    float lo[2] = {1e30f, 1e30f};
    float hi[2] = {-1e30f, -1e30f};
    for (float a : fx) {
      for (float b : fy) {
        const Vec2 p = t.apply(Vec2{a * cmd.size.width, b * cmd.size.height});
        lo[0] = std::min(lo[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[0] = std::max(hi[0], p.x);
        hi[1] = std::max(hi[1], p.y);
      }
    }
    // Rounded outwards so no partly covered pixel is cut off: 10.2 to 20.7 becomes 10 to 21.
    const int x0 = static_cast<int>(std::floor(lo[0]));
    const int y0 = static_cast<int>(std::floor(lo[1]));
    const ClipStack::PixelRect r = clipped(
        {x0, y0, static_cast<int>(std::ceil(hi[0])) - x0, static_cast<int>(std::ceil(hi[1])) - y0});
    if (r.isEmpty()) {
      ++stats_.skipped;
      return;
    }
    addQuad(cmd, uploaded.name, blend, u0, vBottom, u1, vTop, &r);
    return;
  }
  // Each part has its own scissor and so, as a rule, its own draw call: fewer pixels are bought
  // with more calls.
  for (const TexelRect& texels : area->rects) {
    const ClipStack::PixelRect r = clipped(pixelsOf(cmd, texels));
    if (r.isEmpty()) continue;
    addQuad(cmd, uploaded.name, blend, u0, vBottom, u1, vTop, &r);
  }
}

// Maps a rectangle of texels in the sprite's frame to the output pixels it fills. Valid for an
// axis-aligned quad. `inset` pulls every side inwards, so a narrow part can end up with no pixels
// at all.
ClipStack::PixelRect GlesRenderer::pixelsOf(const DrawCommand& cmd, const TexelRect& texels,
                                            float inset) const {
  const Rect& tr = cmd.textureRect;
  auto across = [&](int tx) {
    const float f = (static_cast<float>(tx) - tr.minX()) / tr.size.width;
    return cmd.flipX ? 1 - f : f;
  };
  auto up = [&](int ty) {
    const float f = (tr.maxY() - static_cast<float>(ty)) / tr.size.height;
    return cmd.flipY ? 1 - f : f;
  };
  // The quad's edges as addQuad snaps them, and of those pixels the ones whose centres fall in
  // the rectangle, so that neighbouring rectangles share their edge and no pixel is drawn twice.
  const AffineTransform t = toPixels_ * cmd.transform;
  float x0 = t.tx, x1 = t.tx + t.a * cmd.size.width;
  float y0 = t.ty, y1 = t.ty + t.d * cmd.size.height;
  snapSpan(x0, x1);
  snapSpan(y0, y1);
  // Gives the first pixel whose centre is at or beyond the edge. An edge at 10.5 gives 10 both as
  // one part's exclusive end and as its neighbour's start, so pixel 10 belongs to the neighbour
  // alone.
  auto edge = [](float at) { return static_cast<int>(std::ceil(at - 0.5f)); };
  const float xa = x0 + (x1 - x0) * across(texels.x);
  const float xb = x0 + (x1 - x0) * across(texels.x + texels.w);
  const float ya = y0 + (y1 - y0) * up(texels.y);
  const float yb = y0 + (y1 - y0) * up(texels.y + texels.h);
  // With the inset of 1/64 an edge at 10.49 moves past the centre of pixel 10, and the part starts
  // at 11 instead.
  const int left = edge(std::min(xa, xb) + inset);
  const int bottom = edge(std::min(ya, yb) + inset);
  return {left, bottom, edge(std::max(xa, xb) - inset) - left,
          edge(std::max(ya, yb) - inset) - bottom};
}

// Collects the output rectangles that later commands surely overwrite with opaque pixels. Missing
// one costs time, but a rectangle that is not fully covered would leave stale pixels on screen, so
// doubtful commands are passed over. The rectangles may overlap.
std::vector<ClipStack::PixelRect> GlesRenderer::hiddenUnderOpaque(
    const std::vector<DrawCommand>& commands) {
  std::vector<ClipStack::PixelRect> hidden;
  // Clamps to the output, which spansAround relies on for its rows, and drops what is too small to
  // be worth extra draws.
  auto keep = [&](const ClipStack::PixelRect& r) {
    const int x0 = std::max(r.x, 0);
    const int y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, outputWidth_);
    const int y1 = std::min(r.y + r.h, outputHeight_);
    if (x1 - x0 >= kHiddenSideAtLeast && y1 - y0 >= kHiddenSideAtLeast &&
        (x1 - x0) * (y1 - y0) >= kHiddenAtLeast * kHiddenAtLeast) {
      hidden.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  };
  int clipDepth = 0;
  // Command 0 is the backdrop itself, and must not count as its own cover.
  for (std::size_t i = 1; i < commands.size(); ++i) {
    const DrawCommand& cmd = commands[i];
    if (cmd.kind == DrawCommand::Kind::PushClip) ++clipDepth;
    if (cmd.kind == DrawCommand::Kind::PopClip) --clipDepth;
    // Inside a clip a sprite may show just partly, and a translucent tint lets the backdrop
    // through.
    if (clipDepth != 0 || cmd.color.a != 255) continue;
    if (!isAxisAligned(toPixels_ * cmd.transform)) continue;
    ClipStack::PixelRect r{};
    if (cmd.kind == DrawCommand::Kind::SolidQuad) {
      // Unfiltered: every pixel it covers is its colour.
      const AffineTransform t = toPixels_ * cmd.transform;
      float x0 = t.tx, x1 = t.tx + t.a * cmd.size.width;
      float y0 = t.ty, y1 = t.ty + t.d * cmd.size.height;
      snapSpan(x0, x1);
      snapSpan(y0, y1);
      r = {static_cast<int>(std::min(x0, x1)), static_cast<int>(std::min(y0, y1)),
           static_cast<int>(std::fabs(x1 - x0)), static_cast<int>(std::fabs(y1 - y0))};
    } else if (cmd.kind == DrawCommand::Kind::TexturedQuad && cmd.texture) {
      Uploaded* uploaded = textureFor(*cmd.texture);
      const DrawnArea* area =
          uploaded ? drawnAreaOf(*uploaded, *cmd.texture, cmd.textureRect) : nullptr;
      if (!area) continue;
      // The GPU's texture coordinate can land a rounding's width off where it is meant to: a
      // pixel whose centre is that close to the edge is left to be drawn.
      for (const TexelRect& part : area->solid) keep(pixelsOf(cmd, part, kHiddenInset));
      continue;
    } else {
      continue;
    }
    keep(r);
  }
  // The largest few: every one more splits the backdrop into more draws.
  std::sort(hidden.begin(), hidden.end(), [](const auto& a, const auto& b) {
    // Widened before multiplying so that large areas do not overflow int.
    return static_cast<long long>(a.w) * a.h > static_cast<long long>(b.w) * b.h;
  });
  if (hidden.size() > kHiddenAtMost) hidden.resize(kHiddenAtMost);
  return hidden;
}

// Draws the backdrop everywhere except under the hidden rectangles, either directly or from the
// cached copy. Both ways write the same places, so the choice affects cost and not coverage.
void GlesRenderer::drawAround(const DrawCommand& cmd,
                              const std::vector<ClipStack::PixelRect>& hidden) {
  std::vector<ClipStack::PixelRect> around;
  if (hidden.empty()) {
    around.push_back({0, 0, outputWidth_, outputHeight_});
  } else {
    around = spansAround(hidden);
  }
  const Backdrop from =
      cmd.kind == DrawCommand::Kind::TexturedQuad ? cachesBackdrop(cmd) : Backdrop::Direct;
  // In the frame that takes the copy, the backdrop has already been drawn whole, hidden places
  // included.
  if (from == Backdrop::Drawn) return;
  if (from == Backdrop::FromCopy) {
    // The copy, pixel for pixel: the output's own quad, its texels at the pixels' centres.
    DrawCommand copy;
    copy.kind = DrawCommand::Kind::TexturedQuad;
    copy.size = Size(static_cast<float>(outputWidth_), static_cast<float>(outputHeight_));
    copy.color = {255, 255, 255, 255};
    const AffineTransform toPixels = toPixels_;
    // The copy's quad is measured in output pixels already, so the design transform is set aside
    // while its vertices are made.
    toPixels_ = AffineTransform::identity();
    for (const auto& r : around) {
      // v runs from 0 at the bottom to 1 at the top, unlike for uploaded pictures:
      // glCopyTexSubImage2D stores the framebuffer's bottom row first.
      if (!r.isEmpty()) addQuad(copy, backdropCopy_, false, 0, 0, 1, 1, &r);
    }
    flush();
    toPixels_ = toPixels;
    return;
  }
  drawAround(cmd, around, 0);
}

// Decides how the backdrop reaches the output. A scaled one that stays the same goes Direct in its
// first frame, is Drawn and copied in the second, and comes FromCopy from the third. Any
// difference in the key, such as a moved position, a new tint or another output size, starts this
// over.
GlesRenderer::Backdrop GlesRenderer::cachesBackdrop(const DrawCommand& cmd) {
  const Uploaded* uploaded = textureFor(*cmd.texture);
  if (!uploaded) return Backdrop::Direct;
  const AffineTransform t = toPixels_ * cmd.transform;
  // Drawn one to one already, a copy would cost as much as the picture.
  if (std::fabs(std::fabs(t.a) - 1) < kAxisEpsilon &&
      std::fabs(std::fabs(t.d) - 1) < kAxisEpsilon) {
    return Backdrop::Direct;
  }
  const BackdropKey key{cmd.texture->id(),
                        {cmd.textureRect.minX(), cmd.textureRect.minY(), cmd.textureRect.size.width,
                         cmd.textureRect.size.height, cmd.size.width, cmd.size.height, t.a, t.b,
                         t.c, t.d, t.tx, t.ty},
                        cmd.color,
                        cmd.flipX,
                        cmd.flipY,
                        outputWidth_,
                        outputHeight_};
  if (backdropCopy_ && key == copiedBackdrop_) return Backdrop::FromCopy;
  // A backdrop that changes every frame is drawn as it is: only one that stays is copied.
  const bool stays = key == lastBackdrop_;
  lastBackdrop_ = key;
  if (!stays) return Backdrop::Direct;
  if (!backdropCopy_ || backdropCopyWidth_ != outputWidth_ ||
      backdropCopyHeight_ != outputHeight_) {
    if (backdropCopy_) glDeleteTextures(1, &backdropCopy_);
    backdropCopy_ = makeTexture(outputWidth_, outputHeight_, nullptr, GL_NEAREST);
    backdropCopyWidth_ = outputWidth_;
    backdropCopyHeight_ = outputHeight_;
  }
  // Drawn whole onto the output, then copied from it: what the output shows, to the bit (drawn
  // into a texture of its own it could round differently).
  drawAround(cmd, {{0, 0, outputWidth_, outputHeight_}}, 0);
  // The copy reads the framebuffer, so the pending quads must have been drawn. As the backdrop is
  // the first command, nothing else is on the output yet.
  submit();
  glBindTexture(GL_TEXTURE_2D, backdropCopy_);
  // Bound directly, so the mirror is brought up to date by hand.
  boundTexture_ = backdropCopy_;
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, outputWidth_, outputHeight_);
  copiedBackdrop_ = key;
  return Backdrop::Drawn;
}

// Draws the backdrop once per rectangle, with the rectangle as scissor; the unnamed int just tells
// the overloads apart. Blending is off, and the texture is used without a null check, because
// coversOutput has already found it uploaded and opaque.
void GlesRenderer::drawAround(const DrawCommand& cmd,
                              const std::vector<ClipStack::PixelRect>& around, int) {
  unsigned int texture = white_;
  float u0 = 0.5f, v0 = 0.5f, u1 = 0.5f, v1 = 0.5f;
  if (cmd.kind == DrawCommand::Kind::TexturedQuad) {
    const Uploaded* uploaded = textureFor(*cmd.texture);
    const Rect& tr = cmd.textureRect;
    const auto w = static_cast<float>(uploaded->width);
    const auto h = static_cast<float>(uploaded->height);
    texture = uploaded->name;
    u0 = tr.minX() / w;
    u1 = tr.maxX() / w;
    v0 = tr.maxY() / h;
    v1 = tr.minY() / h;
    if (cmd.flipX) std::swap(u0, u1);
    if (cmd.flipY) std::swap(v0, v1);
  }
  for (const auto& r : around) {
    if (!r.isEmpty()) addQuad(cmd, texture, false, u0, v0, u1, v1, &r);
  }
}

// Cuts the output minus the hidden rectangles into rectangles that do not overlap. For a 100x100
// output hiding x 20, y 30, 40 wide, 50 high, the rows split at 0, 30, 80 and 100, giving a
// full-width strip below, one above, and spans 0 to 20 and 60 to 100 between them.
std::vector<ClipStack::PixelRect> GlesRenderer::spansAround(
    const std::vector<ClipStack::PixelRect>& hidden) const {
  // The output's rows split where a hidden rectangle starts or ends; in each band, the spans
  // between the rectangles crossing it.
  std::vector<int> rows{0, outputHeight_};
  for (const auto& r : hidden) {
    rows.push_back(r.y);
    rows.push_back(r.y + r.h);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<ClipStack::PixelRect> open;
  std::vector<ClipStack::PixelRect> done;
  std::vector<std::pair<int, int>> covered;
  for (std::size_t b = 0; b + 1 < rows.size(); ++b) {
    const int y0 = rows[b];
    const int y1 = rows[b + 1];
    covered.clear();
    for (const auto& r : hidden) {
      // Rows split at every start and end, so a rectangle crosses a band completely or not at all.
      if (r.y <= y0 && r.y + r.h >= y1) covered.emplace_back(r.x, r.x + r.w);
    }
    std::sort(covered.begin(), covered.end());
    std::vector<ClipStack::PixelRect> spans;
    int x = 0;
    for (const auto& [from, to] : covered) {
      if (from > x) spans.push_back({x, y0, from - x, y1 - y0});
      // The maximum copes with overlaps: after 10 to 50, a rectangle from 20 to 30 must not move x
      // back.
      x = std::max(x, to);
    }
    if (x < outputWidth_) spans.push_back({x, y0, outputWidth_ - x, y1 - y0});
    // A span where one of the band below was carries that rectangle on; the rest close.
    std::vector<ClipStack::PixelRect> next;
    for (ClipStack::PixelRect span : spans) {
      for (auto& r : open) {
        if (r.w > 0 && r.x == span.x && r.w == span.w) {
          span = {r.x, r.y, r.w, r.h + y1 - y0};
          // Width 0 marks a rectangle as carried on, so it is neither matched again nor closed
          // below. Joining bands this way keeps the number of draws down.
          r.w = 0;
          break;
        }
      }
      next.push_back(span);
    }
    for (const auto& r : open) {
      if (r.w > 0) done.push_back(r);
    }
    open = std::move(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

// Draws a frame onto the given framebuffer, in one pass at output size or, with
// scalesADesignFrame_, through an off-screen design-sized target. When the programs cannot be
// built it returns with the statistics empty and nothing drawn.
void GlesRenderer::drawFrame(const RenderQueue& queue, const FrameTransform& frame,
                             Color3B background, unsigned int framebuffer) {
  stats_ = {};
  recorded_.clear();
  if (!ensureProgram()) return;
  freeDeadTextures();
  const int width = std::max(1, frame.outputWidth);
  const int height = std::max(1, frame.outputHeight);
  // The offset counts from the top and GL rows from the bottom, so the vertical shift is height -
  // offset - designHeight * scale. With 1000, 20, 480 and 2 it is 20: design y 480 lands on row
  // 980, 20 below the top.
  if (!scalesADesignFrame_) {
    // Design y is up, and so are GL's rows.
    toPixels_ = {frame.scale,
                 0,
                 0,
                 frame.scale,
                 frame.offset.x,
                 static_cast<float>(height) - frame.offset.y - frame.designHeight * frame.scale};
    begin(framebuffer, width, height);
    drawCommands(queue, background);
    return;
  }
  // The old path: the design area drawn one to one, then stretched over the whole surface.
  const float designWidth = (static_cast<float>(width) - 2 * frame.offset.x) / frame.scale;
  ensureTarget(std::max(1, roundToInt(designWidth)), std::max(1, roundToInt(frame.designHeight)));
  if (!target_) return;
  toPixels_ = AffineTransform::identity();
  begin(framebuffer_, targetWidth_, targetHeight_);
  drawCommands(queue, background);
  // begin and submit go on to count the stretch as well; the saved figures are put back and just
  // its fragments added.
  const Stats drawn = stats_;
  // A size of 1x1 makes u_scale 2, so corners at 0 and 1 reach -1 and 1. The viewport is then set
  // to the real size to stretch that over the surface.
  begin(framebuffer, 1, 1);
  setViewport(width, height);
  batch_.push_back(Vertex{0, 0, 0, 0, 255, 255, 255, 255});
  batch_.push_back(Vertex{1, 0, 1, 0, 255, 255, 255, 255});
  batch_.push_back(Vertex{1, 1, 1, 1, 255, 255, 255, 255});
  batch_.push_back(Vertex{0, 1, 0, 1, 255, 255, 255, 255});
  batchTexture_ = target_;
  batchBlend_ = false;
  submit();
  stats_ = drawn;
  stats_.fragments += static_cast<double>(width) * static_cast<double>(height);
  // begin recorded 1x1 as the output; readFrame needs the real size.
  outputWidth_ = width;
  outputHeight_ = height;
}

// Draws at design size into the off-screen target over black and shows nothing on a surface.
// readFrame can fetch the result, as begin has recorded that target as the framebuffer drawn to.
void GlesRenderer::drawFrame(const RenderQueue& queue, Size designSize) {
  stats_ = {};
  if (!ensureProgram()) return;
  freeDeadTextures();
  ensureTarget(std::max(1, roundToInt(designSize.width)),
               std::max(1, roundToInt(designSize.height)));
  if (!target_) return;
  toPixels_ = AffineTransform::identity();
  begin(framebuffer_, targetWidth_, targetHeight_);
  drawCommands(queue, Color3B::black());
}

// Appends one quad's four vertices in output pixels, first closing the current run if the quad
// needs different state. Order is kept, so just neighbouring quads share a draw call. The corners
// go bottom left, bottom right, top right, top left, as the index buffer expects.
void GlesRenderer::addQuad(const DrawCommand& cmd, unsigned int texture, bool blend, float u0,
                           float v0, float u1, float v1, const ClipStack::PixelRect* scissor) {
  // A trimmed sprite's scissor lies inside the clip already.
  if (!scissor && !clips_.empty()) scissor = &clips_.top();
  const bool scissored = scissor != nullptr;
  // White at full opacity leaves the texture unchanged, so the shader without the multiply gives
  // the same picture.
  const bool plain = trims_ && cmd.color == Color4B{255, 255, 255, 255};
  if (texture != batchTexture_ || blend != batchBlend_ || scissored != batchScissored_ ||
      plain != batchPlain_ ||
      (scissored && !(scissor->x == batchScissor_.x && scissor->y == batchScissor_.y &&
                      scissor->w == batchScissor_.w && scissor->h == batchScissor_.h)) ||
      batch_.size() >= kMaxBatchQuads * 4) {
    // The limit counts vertices of all runs waiting for upload, not just the current one, since
    // they share one vertex buffer and 16-bit indices.
    if (batch_.size() >= kMaxBatchQuads * 4) submit();
    flush();
    batchTexture_ = texture;
    batchBlend_ = blend;
    batchScissored_ = scissored;
    if (scissored) batchScissor_ = *scissor;
    batchPlain_ = plain;
  }
  const AffineTransform t = toPixels_ * cmd.transform;
  const float w = cmd.size.width;
  const float h = cmd.size.height;
  const Color4B c = cmd.color;
  if (isAxisAligned(t)) {
    float x0 = t.tx, x1 = t.tx + t.a * w;
    float y0 = t.ty, y1 = t.ty + t.d * h;
    snapSpan(x0, x1);
    snapSpan(y0, y1);
    // What lands on the output (inside the clip), not what the quad spans.
    float left = std::max(std::min(x0, x1), 0.0f);
    float right = std::min(std::max(x0, x1), static_cast<float>(outputWidth_));
    float bottom = std::max(std::min(y0, y1), 0.0f);
    float topEdge = std::min(std::max(y0, y1), static_cast<float>(outputHeight_));
    if (scissor) {
      left = std::max(left, static_cast<float>(scissor->x));
      right = std::min(right, static_cast<float>(scissor->x + scissor->w));
      bottom = std::max(bottom, static_cast<float>(scissor->y));
      topEdge = std::min(topEdge, static_cast<float>(scissor->y + scissor->h));
    }
    if (right > left && topEdge > bottom) {
      stats_.fragments += static_cast<double>(right - left) * static_cast<double>(topEdge - bottom);
    }
    batch_.push_back(Vertex{x0, y0, u0, v0, c.r, c.g, c.b, c.a});
    batch_.push_back(Vertex{x1, y0, u1, v0, c.r, c.g, c.b, c.a});
    batch_.push_back(Vertex{x1, y1, u1, v1, c.r, c.g, c.b, c.a});
    batch_.push_back(Vertex{x0, y1, u0, v1, c.r, c.g, c.b, c.a});
    return;
  }
  // The determinant is the factor by which the transform scales area: a 10x10 quad at scale 2
  // counts 400 pixels however it is turned. The scissor's area caps it, but the output's edges are
  // not considered.
  double covered = std::fabs(static_cast<double>((t.a * t.d - t.b * t.c) * w * h));
  if (scissor) {
    covered = std::min(covered, static_cast<double>(scissor->w) * static_cast<double>(scissor->h));
  }
  stats_.fragments += covered;
  auto vertex = [&](float x, float y, float u, float v) {
    const Vec2 p = t.apply(Vec2{x, y});
    batch_.push_back(Vertex{p.x, p.y, u, v, c.r, c.g, c.b, c.a});
  };
  vertex(0, 0, u0, v0);
  vertex(w, 0, u1, v0);
  vertex(w, h, u1, v1);
  vertex(0, h, u0, v1);
}

// Closes the current run as one future draw call without calling GL. With 20 vertices collected
// and batchFirst_ at 8, the run starts at quad 2 and has 3 quads.
void GlesRenderer::flush() {
  if (batch_.size() == batchFirst_) return;
  batches_.push_back(Batch{batchTexture_, batchBlend_, batchScissored_, batchPlain_, batchScissor_,
                           batchFirst_ / 4, (batch_.size() - batchFirst_) / 4});
  batchFirst_ = batch_.size();
}

// Sends all collected vertices in one upload and draws the runs in order, touching just the GL
// state that differs from the mirror. With nothing collected it makes no GL call.
void GlesRenderer::submit() {
  flush();
  if (batches_.empty()) return;
  // While a buffer is bound, GL takes these pointer arguments as byte offsets into it.
  const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
  if (!vertexArraysSet_) {
    // The same buffers and layout every frame; only the buffer's contents change.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexCoord);
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          at(offsetof(Vertex, x)));
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          at(offsetof(Vertex, u)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          at(offsetof(Vertex, r)));
    vertexArraysSet_ = true;
  }
  // Goes to vertexBuffer_, which stays bound since the arrays were set up. Code that binds another
  // array buffer must clear vertexArraysSet_ as well.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)),
               batch_.data(), GL_STREAM_DRAW);
  for (const Batch& batch : batches_) {
    applyScissor(batch.scissored ? &batch.scissor : nullptr);
    if (const unsigned int program = batch.plain ? plainProgram_ : program_;
        program != usedProgram_) {
      glUseProgram(program);
      usedProgram_ = program;
    }
    if (batch.blend != glBlend_) {
      if (batch.blend) {
        glEnable(GL_BLEND);
      } else {
        glDisable(GL_BLEND);
      }
      glBlend_ = batch.blend;
    }
    if (batch.texture != boundTexture_) {
      glBindTexture(GL_TEXTURE_2D, batch.texture);
      boundTexture_ = batch.texture;
    }
    // Six two-byte indices per quad: a run starting at quad 10 begins at byte 120.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quads * 6), GL_UNSIGNED_SHORT,
                   at(batch.firstQuad * 6 * sizeof(GLushort)));
    ++stats_.drawCalls;
    if (recordsDraws_) record(batch);
  }
  batch_.clear();
  batches_.clear();
  batchFirst_ = 0;
}

// Keeps a copy of a run for inspection, eight floats per vertex. Must be called before submit
// clears batch_, where the vertices are read from.
void GlesRenderer::record(const Batch& batch) {
  RecordedDraw& draw = recorded_.emplace_back();
  for (const auto& [id, uploaded] : textures_) {
    if (uploaded.name == batch.texture) {
      draw.texture = uploaded.key;
      draw.textureWidth = uploaded.width;
      draw.textureHeight = uploaded.height;
    }
  }
  // These textures are the renderer's own and absent from textures_, so their sizes come from its
  // fields and no key is recorded.
  if (batch.texture == white_) {
    draw.textureWidth = draw.textureHeight = 1;
  } else if (batch.texture == backdropCopy_) {
    draw.textureWidth = backdropCopyWidth_;
    draw.textureHeight = backdropCopyHeight_;
  } else if (batch.texture == target_) {
    draw.textureWidth = targetWidth_;
    draw.textureHeight = targetHeight_;
  }
  draw.blend = batch.blend;
  draw.scissored = batch.scissored;
  draw.scissor = batch.scissor;
  for (std::size_t i = batch.firstQuad * 4; i < (batch.firstQuad + batch.quads) * 4; ++i) {
    const Vertex& v = batch_[i];
    draw.vertices.insert(draw.vertices.end(),
                         {v.x, v.y, v.u, v.v, static_cast<float>(v.r), static_cast<float>(v.g),
                          static_cast<float>(v.b), static_cast<float>(v.a)});
  }
}

void GlesRenderer::setViewport(int width, int height) {
  if (width == viewportWidth_ && height == viewportHeight_) return;
  glViewport(0, 0, width, height);
  viewportWidth_ = width;
  viewportHeight_ = height;
}

// Makes a clip given in world coordinates the current one. The quads collected so far are closed
// off first, so they stay a run under the old clip.
void GlesRenderer::pushClip(const Rect& world) {
  flush();
  // Framebuffer rows count from the bottom, as world y does.
  const Vec2 a = toPixels_.apply(world.origin);
  const Vec2 b = toPixels_.apply(Vec2{world.maxX(), world.maxY()});
  ClipStack::PixelRect r{roundToInt(std::min(a.x, b.x)), roundToInt(std::min(a.y, b.y)), 0, 0};
  // Both edges are rounded and the size taken between them, so clips that touch in the world share
  // an edge: 10.4 to 20.6 becomes 10 to 21, 11 wide.
  r.w = roundToInt(std::max(a.x, b.x)) - r.x;
  r.h = roundToInt(std::max(a.y, b.y)) - r.y;
  clips_.push(r);
}

void GlesRenderer::popClip() {
  flush();
  clips_.pop();
}

// Turns the scissor test on with the given rectangle, or off for null, leaving out calls that
// would change nothing. The rectangle is set again whenever the test was off.
void GlesRenderer::applyScissor(const ClipStack::PixelRect* rect) {
  if (!rect) {
    if (glScissored_) glDisable(GL_SCISSOR_TEST);
    glScissored_ = false;
    return;
  }
  if (!glScissored_) glEnable(GL_SCISSOR_TEST);
  if (!glScissored_ || rect->x != glScissor_.x || rect->y != glScissor_.y ||
      rect->w != glScissor_.w || rect->h != glScissor_.h) {
    glScissor(rect->x, rect->y, rect->w, rect->h);
  }
  glScissored_ = true;
  glScissor_ = *rect;
}

// Copies the last drawn frame into `rgba`, top row first, four bytes per pixel. Returns false
// before anything was drawn or on a GL error, leaving `rgba` untouched; width and height may be
// set even then.
bool GlesRenderer::readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (outputWidth_ <= 0 || outputHeight_ <= 0) return false;
  width = outputWidth_;
  height = outputHeight_;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height));
  glBindFramebuffer(GL_FRAMEBUFFER, drawnFramebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    log(LogLevel::Error, kTag, "cannot read the frame back: GL error " + std::to_string(error));
    return false;
  }
  rgba.resize(bottomUp.size());
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    // GL delivers the bottom row first, so rows are reversed: with height 3, output row 0 comes
    // from row 2.
    const std::size_t from = static_cast<std::size_t>(height) - 1 - y;
    std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * from), row,
                rgba.begin() + static_cast<std::ptrdiff_t>(row * y));
  }
  return true;
}

}  // namespace engine
