/*
 * Plays a frame's draw list through SDL, either into the window or into a kept texture. drawFrame
 * takes the frame's transform into toPixels_ and settles the output size first, since the cover
 * test, quads and clips all read them. It then walks the commands in order, so later quads land
 * over earlier ones, with clips_ deciding what is hidden. Upright quads become whole-pixel
 * rectangles, and tilted ones go through SDL_RenderGeometry as two triangles. Texture copies live
 * in textures_ by id, and ids of destroyed textures wait in dead_ until the next frame.
 */
#include "engine/backends/sdl/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/textures/Texture2D.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "render";
// Serves two measures: how far the matrix's cross terms may stray from zero, and, in pixelSpan,
// the extent in pixels below which nothing is drawn.
constexpr float kAxisEpsilon = 1e-5f;

// Halves go away from zero: 0.5 gives 1 and -0.5 gives -1.
int roundToInt(float v) {
  return static_cast<int>(std::lround(v));
}

// An extent in pixels, edges rounded to whole pixels; anything with an extent keeps one pixel
// at least, so a thin rule or a stroke never drops out of a shrunken frame.
void pixelSpan(float a, float b, int& from, int& length) {
  // A mirrored axis hands over its ends in reverse, so they are sorted first; the mirroring itself
  // is dealt with by the caller.
  const float lo = std::min(a, b);
  const float hi = std::max(a, b);
  // The size rounded on its own, so a picture drawn at its own size stays pixel for pixel
  // wherever it stands.
  from = roundToInt(lo);
  // From 10.4 to 20.6 this gives start 10 and length 10 (10.2 rounded), where rounding both ends
  // would give 11 and force a rescale.
  length = roundToInt(hi - lo);
  // An extent of 0.3 becomes one pixel, while a true zero stays zero and the callers drop the
  // quad.
  if (length == 0 && hi - lo > kAxisEpsilon) length = 1;
}

// Scaling, mirroring and moving pass. A quarter turn does not, as its whole effect sits in b and
// c, so it is drawn as triangles.
bool isAxisAligned(const AffineTransform& t) {
  return std::fabs(t.b) < kAxisEpsilon && std::fabs(t.c) < kAxisEpsilon;
}

// SDL2_image (and the picture libraries under it) is loaded with the first screenshot, not with
// the program: only screenshots need it, and loading it was a share of every start.
int savePng(SDL_Surface* surface, const std::filesystem::path& file) {
  using SavePng = decltype(&IMG_SavePNG);
  // The initialiser runs once per process, so a failed load is remembered too and later calls fail
  // at once. The decltype only borrows the function's type and never refers to the function
  // itself, so the program needs no link to the library.
  static const SavePng save = []() -> SavePng {
    // The handle is never closed, because the function pointer taken from it is used for the rest
    // of the run.
    void* library = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      log(LogLevel::Error, kTag, std::string("cannot load SDL_image: ") + dlerror());
      return nullptr;
    }
    return reinterpret_cast<SavePng>(dlsym(library, "IMG_SavePNG"));
  }();
  if (!save) {
    // Leaves a message for writePng, which reads it through IMG_GetError, another name for
    // SDL_GetError.
    SDL_SetError("no IMG_SavePNG");
    return -1;
  }
  return save(surface, file.c_str());
}

// The surface borrows the vector's memory instead of copying it, so rgba must stay alive and
// unresized until the surface is freed. Rows must be packed, width * 4 bytes each.
bool writePng(std::vector<std::uint8_t>& rgba, int width, int height,
              const std::filesystem::path& file) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    log(LogLevel::Error, kTag, std::string("cannot wrap the frame: ") + SDL_GetError());
    return false;
  }
  const int rc = savePng(surface, file);
  SDL_FreeSurface(surface);
  if (rc != 0) {
    log(LogLevel::Error, kTag, "cannot write '" + file.string() + "': " + IMG_GetError());
    return false;
  }
  return true;
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, Output output)
    : renderer_(renderer), output_(output) {
  SDL_RendererInfo info{};
  // If the query fails this stays false, and textures take the static upload path, which works on
  // either kind of renderer.
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  // Runs on whichever thread destroys the texture, so it only notes the id under the lock. The SDL
  // texture is freed later by freeDeadTextures on the drawing thread.
  destroyListener_ = Texture2D::addDestroyListener([this](std::uint64_t id) {
    std::lock_guard lock(deadMutex_);
    dead_.push_back(id);
  });
}

SdlRenderer::~SdlRenderer() {
  // The listener holds a pointer to this object, so it goes before the members it writes to.
  Texture2D::removeDestroyListener(destroyListener_);
  for (auto& [id, uploaded] : textures_) {
    if (uploaded.texture) SDL_DestroyTexture(uploaded.texture);
  }
  if (target_) SDL_DestroyTexture(target_);
}

// Also drops the entries that stand for failed uploads, so those pictures get another try. With
// the size at zero, readFrame returns false until a new frame is drawn.
void SdlRenderer::forgetTextures() {
  for (auto& [id, uploaded] : textures_) {
    if (uploaded.texture) SDL_DestroyTexture(uploaded.texture);
  }
  textures_.clear();
  if (target_) SDL_DestroyTexture(target_);
  target_ = nullptr;
  outputWidth_ = outputHeight_ = 0;
}

void SdlRenderer::freeDeadTextures() {
  std::vector<std::uint64_t> dead;
  {
    std::lock_guard lock(deadMutex_);
    // Swapping keeps the lock short: a thread destroying a texture never waits for the SDL calls
    // below.
    dead.swap(dead_);
  }
  for (std::uint64_t id : dead) {
    auto it = textures_.find(id);
    // A texture that was destroyed without ever being drawn has no entry here.
    if (it == textures_.end()) continue;
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
  }
}

// Keeps the target while the size stays the same. On failure target_ is null and the size zero, so
// drawFrame gives up on this frame and the next one tries again.
void SdlRenderer::ensureTarget(int width, int height) {
  if (target_ && width == outputWidth_ && height == outputHeight_) return;
  if (target_) SDL_DestroyTexture(target_);
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                              height);
  if (!target_) {
    logOnce("render-target", LogLevel::Error, kTag,
            std::string("cannot make the frame target: ") + SDL_GetError());
    outputWidth_ = outputHeight_ = 0;
    return;
  }
  SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
  outputWidth_ = width;
  outputHeight_ = height;
}

// Finds the GPU copy or makes it on first use; null means the picture cannot be shown. Pixels are
// read only when the copy is made, so later changes under the same id do not reach the screen
// while the entry lives.
SdlRenderer::Uploaded* SdlRenderer::textureFor(const Texture2D& texture) {
  if (auto it = textures_.find(texture.id()); it != textures_.end()) {
    return it->second.texture ? &it->second : nullptr;
  }
  Uploaded uploaded;
  const int w = texture.width();
  const int h = texture.height();
  if (texture.hasPixels() && w > 0 && h > 0 &&
      texture.pixels().size() >= static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    // In the target's own format, so the software renderer takes its fast blitters. There a
    // streaming texture is plain memory and the pixels are converted straight into it: a
    // full-screen picture is 4 MB, and a copy in between costs the first frame an allocation,
    // its zeroing and one more pass. A GPU renderer would keep a second copy of every streaming
    // texture, so it gets a static one through a scratch buffer.
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    uploaded.texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                          software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
    if (uploaded.texture && software_) {
      void* into = nullptr;
      int pitch = 0;
      // SDL chooses the pitch, which may be wider than w * 4, so the conversion is given both the
      // address and the pitch.
      if (SDL_LockTexture(uploaded.texture, nullptr, &into, &pitch) == 0) {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, texture.pixels().data(), w * 4,
                          SDL_PIXELFORMAT_ARGB8888, into, pitch);
        SDL_UnlockTexture(uploaded.texture);
      } else {
        SDL_DestroyTexture(uploaded.texture);
        uploaded.texture = nullptr;
      }
    } else if (uploaded.texture) {
      std::unique_ptr<std::uint8_t[]> argb(new std::uint8_t[bytes]);
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, texture.pixels().data(), w * 4,
                        SDL_PIXELFORMAT_ARGB8888, argb.get(), w * 4);
      SDL_UpdateTexture(uploaded.texture, nullptr, argb.get(), w * 4);
    }
    if (uploaded.texture) {
      SDL_SetTextureBlendMode(uploaded.texture, SDL_BLENDMODE_BLEND);
      // Looks at every fourth byte from index 3, the alphas, and stops at the first below 255. The
      // answer lets drawTextured and coversOutput treat the picture as solid.
      uploaded.opaque = true;
      const auto& px = texture.pixels();
      for (std::size_t i = 3; i < px.size() && uploaded.opaque; i += 4)
        uploaded.opaque = px[i] == 255;
      ++stats_.uploads;
    } else {
      log(LogLevel::Error, kTag,
          "cannot upload '" + texture.key() + "' (" + std::to_string(w) + "x" + std::to_string(h) +
              "): " + SDL_GetError());
    }
  } else {
    logOnce("render-no-pixels:" + texture.key(), LogLevel::Warning, kTag,
            "'" + texture.key() + "' has no pixels; it is not drawn");
  }
  // A texture that cannot be shown is remembered too, so it is not retried every frame.
  auto& slot = textures_[texture.id()] = uploaded;
  // The pointer stays good while other textures are added, since growing an unordered_map does not
  // move its elements. It ends when the entry is erased.
  return slot.texture ? &slot : nullptr;
}

// Tells whether this quad alone hides the whole output. It may say no too often, which costs just
// a clear, but a wrong yes would leave old pixels showing. drawFrame asks it of the first command
// only, before any clip can be in force.
bool SdlRenderer::coversOutput(const DrawCommand& cmd) {
  if (cmd.color.a != 255) return false;
  if (cmd.kind == DrawCommand::Kind::TexturedQuad) {
    if (!cmd.texture) return false;
    // This can upload the texture, which is why drawFrame resets the stats beforehand.
    const Uploaded* uploaded = textureFor(*cmd.texture);
    if (!uploaded || !uploaded->opaque) return false;
  } else if (cmd.kind != DrawCommand::Kind::SolidQuad) {
    return false;
  }
  const AffineTransform t = toPixels_ * cmd.transform;
  if (!isAxisAligned(t)) return false;
  int x = 0, y = 0, w = 0, h = 0;
  pixelSpan(t.tx, t.tx + t.a * cmd.size.width, x, w);
  pixelSpan(t.ty, t.ty + t.d * cmd.size.height, y, h);
  return x <= 0 && y <= 0 && x + w >= outputWidth_ && y + h >= outputHeight_;
}

void SdlRenderer::drawFrame(const RenderQueue& queue, const FrameTransform& frame,
                            Color3B background) {
  freeDeadTextures();
  stats_ = {};
  toPixels_ = frame.toPixels();
  if (output_ == Output::Texture) {
    ensureTarget(std::max(1, frame.outputWidth), std::max(1, frame.outputHeight));
    if (!target_) return;
    SDL_SetRenderTarget(renderer_, target_);
  } else {
    SDL_SetRenderTarget(renderer_, nullptr);
    outputWidth_ = 0;
    outputHeight_ = 0;
    // Asked after the target is set to null, because SDL reports the size of a target texture
    // while one is set.
    if (SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_) != 0) {
      outputWidth_ = frame.outputWidth;
      outputHeight_ = frame.outputHeight;
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  clips_.clear();
  // Most frames start with an opaque background over the whole output; clearing under it
  // would cost a full-screen fill for nothing on the software renderer.
  if (queue.commands().empty() || !coversOutput(queue.commands().front())) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
    SDL_RenderClear(renderer_);
  }

  for (const DrawCommand& cmd : queue.commands()) {
    ++stats_.commands;
    // Clips are followed even while everything is hidden; skipping them would leave pushes and
    // pops unmatched.
    switch (cmd.kind) {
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
      drawSolid(cmd);
    } else if (cmd.texture) {
      if (Uploaded* texture = textureFor(*cmd.texture)) {
        drawTextured(cmd, *texture);
      } else {
        ++stats_.skipped;
      }
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (output_ == Output::Texture) SDL_SetRenderTarget(renderer_, nullptr);
}

void SdlRenderer::setScaleMode(Uploaded& uploaded, bool exact) {
  const SDL_ScaleMode mode = exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
  // The mode starts at -1, which matches no SDL mode, so the first draw always sets it.
  if (uploaded.scaleMode == static_cast<int>(mode)) return;
  SDL_SetTextureScaleMode(uploaded.texture, mode);
  uploaded.scaleMode = static_cast<int>(mode);
}

void SdlRenderer::drawTextured(const DrawCommand& cmd, Uploaded& uploaded) {
  SDL_Texture* texture = uploaded.texture;
  const AffineTransform t = toPixels_ * cmd.transform;
  const float w = cmd.size.width;
  const float h = cmd.size.height;
  const Rect& tr = cmd.textureRect;

  if (isAxisAligned(t)) {
    SDL_Rect dst{};
    pixelSpan(t.tx, t.tx + t.a * w, dst.x, dst.w);
    pixelSpan(t.ty, t.ty + t.d * h, dst.y, dst.h);
    const int sx = roundToInt(tr.minX());
    const int sy = roundToInt(tr.minY());
    // Here both edges are rounded on their own: 10.4 to 20.6 reads 11 texels from 10, unlike the
    // span on the output.
    const SDL_Rect src{sx, sy, roundToInt(tr.maxX()) - sx, roundToInt(tr.maxY()) - sy};
    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return;
    // Design y is up and pixel y is down: a quad drawn the usual way round has t.d < 0.
    int flip = SDL_FLIP_NONE;
    // Two mirrorings cancel: with flipX set and t.a = -1 the test is true != true, so nothing is
    // flipped. For y, an unflipped quad with t.d = -1 gives false != false and is copied plainly.
    if (cmd.flipX != (t.a < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (cmd.flipY != (t.d > 0)) flip |= SDL_FLIP_VERTICAL;
    setScaleMode(uploaded, src.w == dst.w && src.h == dst.h);
    // Tint, alpha and blend mode belong to the SDL texture, which many commands may share, so each
    // draw sets them afresh.
    SDL_SetTextureColorMod(texture, cmd.color.r, cmd.color.g, cmd.color.b);
    SDL_SetTextureAlphaMod(texture, cmd.color.a);
    SDL_SetTextureBlendMode(
        texture, uploaded.opaque && cmd.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // The plain copy where nothing is mirrored: the software renderer's copy-with-flip goes
    // through a far slower path.
    if (flip == SDL_FLIP_NONE) {
      SDL_RenderCopy(renderer_, texture, &src, &dst);
    } else {
      SDL_RenderCopyEx(renderer_, texture, &src, &dst, 0.0, nullptr,
                       static_cast<SDL_RendererFlip>(flip));
    }
    return;
  }

  // Rotated or sheared: four corners through the transform.
  int texW = 0, texH = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH);
  if (texW <= 0 || texH <= 0) return;
  // SDL_RenderGeometry wants coordinates from 0 to 1: texels 32 to 64 of a picture 128 wide become
  // 0.25 to 0.5.
  float u0 = tr.minX() / static_cast<float>(texW);
  float u1 = tr.maxX() / static_cast<float>(texW);
  float vTop = tr.minY() / static_cast<float>(texH);
  float vBottom = tr.maxY() / static_cast<float>(texH);
  // Only the command's own flips are applied here; mirroring in the transform already moves the
  // corners.
  if (cmd.flipX) std::swap(u0, u1);
  if (cmd.flipY) std::swap(vTop, vBottom);
  const SDL_Color c{cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a};
  auto vertex = [&](float x, float y, float u, float v) {
    const Vec2 p = t.apply(Vec2{x, y});
    return SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{u, v}};
  };
  // Local y = 0 is the quad's bottom edge, while picture rows count from the top, so it takes
  // vBottom.
  const SDL_Vertex vertices[4] = {vertex(0, 0, u0, vBottom), vertex(w, 0, u1, vBottom),
                                  vertex(w, h, u1, vTop), vertex(0, h, u0, vTop)};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  setScaleMode(uploaded, false);
  // The tint travels in the vertex colours, so what an upright draw of the same picture left
  // behind is set back to neutral.
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, texture, vertices, 4, indices, 6);
}

void SdlRenderer::drawSolid(const DrawCommand& cmd) {
  const AffineTransform t = toPixels_ * cmd.transform;
  const float w = cmd.size.width;
  const float h = cmd.size.height;
  // Opaque fills need no blending, which the software renderer does pixel by pixel.
  SDL_SetRenderDrawBlendMode(renderer_,
                             cmd.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (isAxisAligned(t)) {
    SDL_Rect rect{};
    pixelSpan(t.tx, t.tx + t.a * w, rect.x, rect.w);
    pixelSpan(t.ty, t.ty + t.d * h, rect.y, rect.h);
    if (rect.w <= 0 || rect.h <= 0) return;
    SDL_SetRenderDrawColor(renderer_, cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a);
    SDL_RenderFillRect(renderer_, &rect);
    return;
  }
  const SDL_Color c{cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a};
  auto vertex = [&](float x, float y) {
    const Vec2 p = t.apply(Vec2{x, y});
    return SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{0, 0}};
  };
  const SDL_Vertex vertices[4] = {vertex(0, 0), vertex(w, 0), vertex(w, h), vertex(0, h)};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  // Without a texture, SDL blends by the renderer's draw blend mode, set at the top of this
  // method.
  SDL_RenderGeometry(renderer_, nullptr, vertices, 4, indices, 6);
}

// Two opposite corners are sorted after the transform, as y changes direction on the way. Each
// edge is rounded on its own, so clips sharing an edge meet exactly: 10.4 to 20.6 covers pixels 10
// to 20, and its neighbour starts at 21. A clip thinner than a pixel can round to nothing, with no
// minimum of one.
void SdlRenderer::pushClip(const Rect& world) {
  const Vec2 a = toPixels_.apply(world.origin);
  const Vec2 b = toPixels_.apply(Vec2{world.maxX(), world.maxY()});
  ClipStack::PixelRect r{roundToInt(std::min(a.x, b.x)), roundToInt(std::min(a.y, b.y)), 0, 0};
  r.w = roundToInt(std::max(a.x, b.x)) - r.x;
  r.h = roundToInt(std::max(a.y, b.y)) - r.y;
  clips_.push(r);
  applyClip();
}

void SdlRenderer::popClip() {
  clips_.pop();
  applyClip();
}

void SdlRenderer::applyClip() {
  if (clips_.empty()) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  const ClipStack::PixelRect& r = clips_.top();
  if (r.isEmpty()) return;  // nothing is drawn until it is popped
  const SDL_Rect rect{r.x, r.y, r.w, r.h};
  SDL_RenderSetClipRect(renderer_, &rect);
}

void SdlRenderer::present() {
  SDL_RenderPresent(renderer_);
}

// Gives packed rows of width * 4 bytes; a 639 x 852 frame takes 2,177,712 bytes. The out
// parameters are already overwritten if the read itself fails, so they count only when this
// returns true.
bool SdlRenderer::readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (output_ == Output::Texture && !target_) return false;
  if (outputWidth_ <= 0 || outputHeight_ <= 0) return false;
  width = outputWidth_;
  height = outputHeight_;
  rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  // drawFrame leaves the window as the target, so the texture has to be selected again for
  // reading, and is released afterwards.
  SDL_SetRenderTarget(renderer_, output_ == Output::Texture ? target_ : nullptr);
  const int rc =
      SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4);
  SDL_SetRenderTarget(renderer_, nullptr);
  if (rc != 0) {
    log(LogLevel::Error, kTag, std::string("cannot read the frame back: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool SdlRenderer::saveFrame(const std::filesystem::path& file) {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  return readFrame(rgba, width, height) && writePng(rgba, width, height, file);
}

}  // namespace engine
