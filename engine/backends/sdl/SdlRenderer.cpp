/*
 * Draws a frame's queue of commands through SDL's 2D renderer. drawFrame walks the commands in
 * order, keeps the clip stack and sends quads to drawTextured or drawSolid, which turn y-up world
 * coordinates into SDL's y-down pixels of the texture target_. The present overloads copy target_
 * to the output, and the read and save methods bring the frame, or the window composed around it,
 * back to memory or a PNG. SDL copies of textures are made by textureFor on first use; ids of
 * destroyed ones wait in dead_, under deadMutex_, for the next drawFrame.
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
// Below this the b and c terms of a transform count as zero and the quad takes the cheaper
// rectangle path. Over 1000 units the ignored term shifts a corner by less than 0.01 pixel.
constexpr float kAxisEpsilon = 1e-5f;

int roundToInt(float v) {
  return static_cast<int>(std::lround(v));
}

SDL_Rect pixelRect(const Rect& r) {
  const int x = roundToInt(r.minX());
  const int y = roundToInt(r.minY());
  return {x, y, roundToInt(r.maxX()) - x, roundToInt(r.maxY()) - y};
}

// SDL2_image (and the picture libraries under it) is loaded with the first screenshot, not with
// the program: only screenshots need it, and loading it was a share of every start.
int savePng(SDL_Surface* surface, const std::filesystem::path& file) {
  using SavePng = decltype(&IMG_SavePNG);
  // The initializer runs once, at the first call, and its result is kept, so a failed load isn't
  // tried again. The library stays open because the pointer is used for later saves.
  static const SavePng save = []() -> SavePng {
    void* library = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      log(LogLevel::Error, kTag, std::string("cannot load SDL_image: ") + dlerror());
      return nullptr;
    }
    return reinterpret_cast<SavePng>(dlsym(library, "IMG_SavePNG"));
  }();
  if (!save) {
    // IMG_GetError is another name for SDL_GetError, so this text ends up in the message writePng
    // logs.
    SDL_SetError("no IMG_SavePNG");
    return -1;
  }
  return save(surface, file.c_str());
}

bool writePng(std::vector<std::uint8_t>& rgba, int width, int height,
              const std::filesystem::path& file) {
  // The surface borrows the bytes of rgba without copying them, so the vector must stay alive and
  // unresized until the surface is freed. Freeing it leaves the vector's memory alone. Rows are
  // taken as tightly packed, width * 4 bytes each.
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

// The SDL renderer is borrowed: it is not destroyed here and must outlive this object, whose
// destructor still frees textures through it. If its info can't be read, software_ stays false and
// textures are uploaded the GPU way.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  // The listener may run on whichever thread drops the texture, so it just queues the id and
  // leaves the SDL call to freeDeadTextures.
  destroyListener_ = Texture2D::addDestroyListener([this](std::uint64_t id) {
    std::lock_guard lock(deadMutex_);
    dead_.push_back(id);
  });
}

SdlRenderer::~SdlRenderer() {
  // Removed first, because the listener captures this and writes to dead_.
  Texture2D::removeDestroyListener(destroyListener_);
  for (auto& [id, uploaded] : textures_) {
    if (uploaded.texture) SDL_DestroyTexture(uploaded.texture);
  }
  if (target_) SDL_DestroyTexture(target_);
}

// Must run while the SDL renderer still exists, as it really destroys the textures. Pictures are
// uploaded again when next drawn, including another try for those that had failed. Until the next
// drawFrame there is no target, so the read methods return false.
void SdlRenderer::forgetTextures() {
  for (auto& [id, uploaded] : textures_) {
    if (uploaded.texture) SDL_DestroyTexture(uploaded.texture);
  }
  textures_.clear();
  if (target_) SDL_DestroyTexture(target_);
  target_ = nullptr;
  targetWidth_ = targetHeight_ = 0;
}

void SdlRenderer::freeDeadTextures() {
  std::vector<std::uint64_t> dead;
  {
    std::lock_guard lock(deadMutex_);
    // Swapping keeps the lock short and lets the SDL calls run outside it. Ids that were never
    // drawn have no entry in textures_ and are passed over below.
    dead.swap(dead_);
  }
  for (std::uint64_t id : dead) {
    auto it = textures_.find(id);
    if (it == textures_.end()) continue;
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
  }
}

// Does nothing while the size stays the same. On failure target_ is null, so drawFrame returns
// early and the next frame tries again, with the message logged once.
void SdlRenderer::ensureTarget(int width, int height) {
  if (target_ && width == targetWidth_ && height == targetHeight_) return;
  if (target_) SDL_DestroyTexture(target_);
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                              height);
  if (!target_) {
    logOnce("render-target", LogLevel::Error, kTag,
            std::string("cannot make the frame target: ") + SDL_GetError());
    targetWidth_ = targetHeight_ = 0;
    return;
  }
  // Crisp nearest-pixel scaling on the software renderer, where filtering the whole window
  // would cost more than drawing the frame; GPUs filter for free.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_SetTextureScaleMode(target_, software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  // The finished frame replaces what is under it, so copying it out needs no blending.
  SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
  targetWidth_ = width;
  targetHeight_ = height;
}

// Returns null for a texture that can't be drawn. The pointer leads into textures_ and holds until
// its entry is erased, which happens in freeDeadTextures and forgetTextures. A known id is
// answered without looking at the pixels again.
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
      // SDL chooses the pitch, which may be more than w * 4, so the conversion must write rows by
      // it.
      if (SDL_LockTexture(uploaded.texture, nullptr, &into, &pitch) == 0) {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, texture.pixels().data(), w * 4,
                          SDL_PIXELFORMAT_ARGB8888, into, pitch);
        SDL_UnlockTexture(uploaded.texture);
      } else {
        // A null texture sends this case to the error log below and is then remembered like other
        // failures.
        SDL_DestroyTexture(uploaded.texture);
        uploaded.texture = nullptr;
      }
    } else if (uploaded.texture) {
      // Plain new[] leaves the bytes unset, which saves a pass of zeroing since the conversion
      // writes them all.
      std::unique_ptr<std::uint8_t[]> argb(new std::uint8_t[bytes]);
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, texture.pixels().data(), w * 4,
                        SDL_PIXELFORMAT_ARGB8888, argb.get(), w * 4);
      SDL_UpdateTexture(uploaded.texture, nullptr, argb.get(), w * 4);
    }
    if (uploaded.texture) {
      SDL_SetTextureBlendMode(uploaded.texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(uploaded.texture, SDL_ScaleModeLinear);
      uploaded.opaque = true;
      const auto& px = texture.pixels();
      // Looks at the alpha bytes, 3, 7, 11 and so on, and stops at the first below 255. The result
      // lets drawTextured copy without blending and coversTarget trust the picture to hide what is
      // under it.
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
  return slot.texture ? &slot : nullptr;
}

// Tells whether the first command hides the whole target, so the clear can be left out. It may
// upload the texture, which is why drawFrame resets the stats and sizes the target before calling
// it; the draw that follows finds the copy in textures_.
bool SdlRenderer::coversTarget(const DrawCommand& cmd) {
  if (cmd.color.a != 255) return false;
  if (cmd.kind == DrawCommand::Kind::TexturedQuad) {
    if (!cmd.texture) return false;
    const Uploaded* uploaded = textureFor(*cmd.texture);
    if (!uploaded || !uploaded->opaque) return false;
  } else if (cmd.kind != DrawCommand::Kind::SolidQuad) {
    return false;
  }
  const AffineTransform& t = cmd.transform;
  // A rotated or sheared quad is refused, since its bounding box could cover the target while its
  // corners leave gaps.
  if (std::fabs(t.b) >= kAxisEpsilon || std::fabs(t.c) >= kAxisEpsilon) return false;
  const Rect covered = t.apply(Rect(0, 0, cmd.size.width, cmd.size.height));
  // Whole pixels, as the copy lands: the window's design width is rarely a whole number.
  return roundToInt(covered.minX()) <= 0 && roundToInt(covered.minY()) <= 0 &&
         roundToInt(covered.maxX()) >= targetWidth_ && roundToInt(covered.maxY()) >= targetHeight_;
}

// Old textures are freed and the target sized before anything is drawn. Without a target the
// method returns with zeroed stats.
void SdlRenderer::drawFrame(const RenderQueue& queue, Size designSize) {
  freeDeadTextures();
  stats_ = {};
  ensureTarget(std::max(1, roundToInt(designSize.width)),
               std::max(1, roundToInt(designSize.height)));
  if (!target_) return;
  SDL_SetRenderTarget(renderer_, target_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // A push left open by an earlier queue must not clip this frame.
  clips_.clear();
  // Most frames start with an opaque background over the whole window; clearing under it
  // would cost a full-screen fill for nothing on the software renderer.
  if (queue.commands().empty() || !coversTarget(queue.commands().front())) {
    // Reached for an empty queue too, so such a frame is plain black and not the previous picture.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }

  for (const DrawCommand& cmd : queue.commands()) {
    ++stats_.commands;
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
    // Clip commands are dealt with above, so the pop that ends a hidden stretch is still seen.
    if (clips_.hidesAll()) {
      ++stats_.skipped;
      continue;
    }
    if (cmd.kind == DrawCommand::Kind::SolidQuad) {
      drawSolid(cmd);
    } else if (cmd.texture) {
      if (const Uploaded* texture = textureFor(*cmd.texture)) {
        drawTextured(cmd, *texture);
      } else {
        ++stats_.skipped;
      }
    }
  }
  // The clip and the render target are put back, so later SDL calls draw to the real output.
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
}

// A quad without rotation or shear becomes a rectangle copy; others become two triangles. Both
// paths turn y over with H - y, because world y grows upwards and SDL rows grow downwards.
void SdlRenderer::drawTextured(const DrawCommand& cmd, const Uploaded& uploaded) {
  SDL_Texture* texture = uploaded.texture;
  const AffineTransform& t = cmd.transform;
  const float w = cmd.size.width;
  const float h = cmd.size.height;
  const float H = static_cast<float>(targetHeight_);
  const Rect& tr = cmd.textureRect;

  if (std::fabs(t.b) < kAxisEpsilon && std::fabs(t.c) < kAxisEpsilon) {
    const float x0 = t.tx;
    const float x1 = t.tx + t.a * w;
    const float y0 = t.ty;
    const float y1 = t.ty + t.d * h;
    // SDL wants the top left corner and a positive size, while a negative scale puts x1 left of
    // x0, hence min, max and fabs. With H = 852, a quad from y 100 to 150 starts at row 702 and is
    // 50 high.
    const SDL_FRect dst{std::min(x0, x1), H - std::max(y0, y1), std::fabs(x1 - x0),
                        std::fabs(y1 - y0)};
    // SDL_RenderCopyF takes its source in whole texels, so the edges are rounded.
    const int sx = roundToInt(tr.minX());
    const int sy = roundToInt(tr.minY());
    const SDL_Rect src{sx, sy, roundToInt(tr.maxX()) - sx, roundToInt(tr.maxY()) - sy};
    // A quad scaled to nothing, or a source thinner than a texel after rounding, draws nothing.
    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return;
    int flip = SDL_FLIP_NONE;
    // The size above has lost its sign, so mirroring comes back as a flag. A flip asked for by the
    // command and one from a negative scale cancel out, which != expresses.
    if (cmd.flipX != (t.a < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (cmd.flipY != (t.d < 0)) flip |= SDL_FLIP_VERTICAL;
    // Tint, alpha and blend mode stay on the SDL texture, which many commands may share, so they
    // are set anew for each copy.
    SDL_SetTextureColorMod(texture, cmd.color.r, cmd.color.g, cmd.color.b);
    SDL_SetTextureAlphaMod(texture, cmd.color.a);
    // An opaque picture at full alpha gives the same result without blending, and much less work.
    SDL_SetTextureBlendMode(
        texture, uploaded.opaque && cmd.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // The plain copy where nothing is mirrored: the software renderer's copy-with-flip goes
    // through a far slower path.
    if (flip == SDL_FLIP_NONE) {
      SDL_RenderCopyF(renderer_, texture, &src, &dst);
    } else {
      SDL_RenderCopyExF(renderer_, texture, &src, &dst, 0.0, nullptr,
                        static_cast<SDL_RendererFlip>(flip));
    }
    return;
  }

  // Rotated or sheared: four corners through the transform.
  int texW = 0, texH = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH);
  if (texW <= 0 || texH <= 0) return;
  // SDL_RenderGeometry takes texture coordinates from 0 to 1, so the rect is divided by the
  // texture's size. In a texture 200 wide, 50 to 100 becomes 0.25 to 0.5.
  float u0 = tr.minX() / static_cast<float>(texW);
  float u1 = tr.maxX() / static_cast<float>(texW);
  float vTop = tr.minY() / static_cast<float>(texH);
  float vBottom = tr.maxY() / static_cast<float>(texH);
  if (cmd.flipX) std::swap(u0, u1);
  if (cmd.flipY) std::swap(vTop, vBottom);
  const SDL_Color c{cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a};
  // Mirroring by a negative scale needs no flag here, since the transform moves the corners
  // themselves.
  auto vertex = [&](float x, float y, float u, float v) {
    const Vec2 p = t.apply(Vec2{x, y});
    return SDL_Vertex{SDL_FPoint{p.x, H - p.y}, c, SDL_FPoint{u, v}};
  };
  // Corners go round from bottom left. Row 0 of the picture is its top, so the lower corners take
  // vBottom, which is the larger value unless flipped.
  const SDL_Vertex vertices[4] = {vertex(0, 0, u0, vBottom), vertex(w, 0, u1, vBottom),
                                  vertex(w, h, u1, vTop), vertex(0, h, u0, vTop)};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  // The tint travels in the vertex colours on this path, so the values a rectangle copy may have
  // left on the texture go back to neutral.
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, texture, vertices, 4, indices, 6);
}

// Same two paths as drawTextured, without a source rect. Flips don't matter for a single colour,
// so just the position and size are made positive.
void SdlRenderer::drawSolid(const DrawCommand& cmd) {
  const AffineTransform& t = cmd.transform;
  const float w = cmd.size.width;
  const float h = cmd.size.height;
  const float H = static_cast<float>(targetHeight_);
  // Opaque fills need no blending, which the software renderer does pixel by pixel.
  SDL_SetRenderDrawBlendMode(renderer_,
                             cmd.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (std::fabs(t.b) < kAxisEpsilon && std::fabs(t.c) < kAxisEpsilon) {
    const float x0 = t.tx;
    const float x1 = t.tx + t.a * w;
    const float y0 = t.ty;
    const float y1 = t.ty + t.d * h;
    const SDL_FRect rect{std::min(x0, x1), H - std::max(y0, y1), std::fabs(x1 - x0),
                         std::fabs(y1 - y0)};
    SDL_SetRenderDrawColor(renderer_, cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a);
    SDL_RenderFillRectF(renderer_, &rect);
    return;
  }
  // The colour goes into the vertices here. Without a texture, SDL_RenderGeometry blends by the
  // draw blend mode set above.
  const SDL_Color c{cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a};
  auto vertex = [&](float x, float y) {
    const Vec2 p = t.apply(Vec2{x, y});
    return SDL_Vertex{SDL_FPoint{p.x, H - p.y}, c, SDL_FPoint{0, 0}};
  };
  const SDL_Vertex vertices[4] = {vertex(0, 0), vertex(w, 0), vertex(w, h), vertex(0, h)};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, nullptr, vertices, 4, indices, 6);
}

// Top and bottom change places when y is turned over: with H = 852, world y 100 to 300 becomes
// rows 552 to 752, so r.y comes from maxY and the height from minY. Edges are rounded before
// subtracting, so neighbouring clips meet exactly.
void SdlRenderer::pushClip(const Rect& world) {
  const float H = static_cast<float>(targetHeight_);
  ClipStack::PixelRect r{roundToInt(world.minX()), roundToInt(H - world.maxY()), 0, 0};
  r.w = roundToInt(world.maxX()) - r.x;
  r.h = roundToInt(H - world.minY()) - r.y;
  clips_.push(r);
  applyClip();
}

void SdlRenderer::popClip() {
  clips_.pop();
  applyClip();
}

// An empty clip leaves SDL's old rect in place, relying on drawFrame to skip commands while
// clips_.hidesAll(). The next pop comes back here and sets the rect that then applies.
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

// Stretches the frame to the output's own shape; the overload with a viewport is the one that can
// leave bands. With no target yet, the output is black.
void SdlRenderer::present() {
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // The target is stretched over the whole output, so nothing needs clearing under it.
  if (target_) {
    SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
  } else {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_RenderPresent(renderer_);
}

void SdlRenderer::present(const Rect& viewport, Color3B surround) {
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // The viewport is in output pixels, counted from the top.
  const SDL_Rect dst = pixelRect(viewport);
  int outW = 0;
  int outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  // Only a window whose shape leaves bands needs them filled.
  if (!target_ || dst.x > 0 || dst.y > 0 || dst.x + dst.w < outW || dst.y + dst.h < outH) {
    // In a 1000 x 800 output, a viewport from x 100 to 900 leaves bands of 100 pixels at both
    // sides, which take the surround colour. Without a target the whole output takes it.
    SDL_SetRenderDrawColor(renderer_, surround.r, surround.g, surround.b, 255);
    SDL_RenderClear(renderer_);
  }
  if (target_) SDL_RenderCopy(renderer_, target_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

// Composes the same picture as present with a viewport, but in a temporary texture of the frame's
// size, so nothing is shown. Returns false without touching rgba when no frame has been drawn.
bool SdlRenderer::readWindow(std::vector<std::uint8_t>& rgba, Size frame, const Rect& viewport,
                             Color3B surround) {
  if (!target_) return false;
  const int width = std::max(1, roundToInt(frame.width));
  const int height = std::max(1, roundToInt(frame.height));
  SDL_Texture* window = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, width, height);
  if (!window) {
    log(LogLevel::Error, kTag, std::string("cannot make the window picture: ") + SDL_GetError());
    return false;
  }
  SDL_SetRenderTarget(renderer_, window);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, surround.r, surround.g, surround.b, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dst = pixelRect(viewport);
  SDL_RenderCopy(renderer_, target_, nullptr, &dst);
  rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  // Reads from the current render target, so it must come before the target is switched back. The
  // result is kept in rc so the temporary texture is destroyed whether or not the read worked.
  const int rc =
      SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_DestroyTexture(window);
  if (rc != 0) {
    log(LogLevel::Error, kTag, std::string("cannot read the window back: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool SdlRenderer::saveWindow(const std::filesystem::path& file, Size frame, const Rect& viewport,
                             Color3B surround) {
  std::vector<std::uint8_t> rgba;
  if (!readWindow(rgba, frame, viewport, surround)) return false;
  // The size must be worked out just as in readWindow, because writePng uses it to find the rows
  // in rgba.
  return writePng(rgba, std::max(1, roundToInt(frame.width)), std::max(1, roundToInt(frame.height)),
                  file);
}

// SDL hands back the top row first, so no reversal is needed. If the read fails, width, height and
// the size of rgba have already changed, so callers must go by the return value.
bool SdlRenderer::readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (!target_) return false;
  width = targetWidth_;
  height = targetHeight_;
  rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  SDL_SetRenderTarget(renderer_, target_);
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
  // The write runs just after a successful read, which is also what fills in width and height.
  return readFrame(rgba, width, height) && writePng(rgba, width, height, file);
}

}  // namespace engine
