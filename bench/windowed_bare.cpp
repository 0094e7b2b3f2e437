// The baseline of the windowed frames: a bare SDL2 program drawing, with SDL_RenderCopy, the
// frame the game wrote.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "windowed.h"

namespace bench {

// Works in two stages: the frame file is parsed into commands with their textures ready, then that
// list is replayed, so no parsing or decoding falls into the measured frames. A failed set-up
// returns 1 before the result line is printed, which the parent notices by the missing line.
int childBareFrames(const std::string& renderer, int frames, int width, int height,
                    const std::string& framePath) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return 1;
  // Keeps SDL from presenting the software window through a GPU texture. The hint has to be set
  // before the renderer is created.
  if (renderer == "software") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* r = SDL_CreateRenderer(window, -1,
                                       renderer == "software"
                                           ? SDL_RENDERER_SOFTWARE
                                           : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) return 1;
  // The kinds are T for a picture, L for a label, S for a filled rectangle, C for setting the clip
  // and P for clearing it. For C, dst holds the clip rectangle.
  struct Command {
    char kind;
    SDL_Color color;
    int flip;
    SDL_Rect src;
    SDL_FRect dst;
    SDL_Texture* texture;
  };
  std::vector<Command> commands;
  // Keyed by file path, so a picture drawn many times is decoded and uploaded once. The owned list
  // also holds the label textures and serves the clean-up.
  std::map<std::string, SDL_Texture*> pictures;
  std::vector<SDL_Texture*> owned;
  std::FILE* in = std::fopen(framePath.c_str(), "r");
  if (!in) return 1;
  char line[4096];
  while (std::fgets(line, sizeof line, in)) {
    Command c{line[0], {255, 255, 255, 255}, 0, {}, {}, nullptr};
    int cr = 255, cg = 255, cb = 255, ca = 255;
    float sx = 0, sy = 0, sw = 0, sh = 0;
    char file[3072] = "";
    if (c.kind == 'T' || c.kind == 'L') {
      // Skips the kind and its separator, then reads 13 numbers and the file. Thirteen are enough
      // because a label needs no file name. The last pattern runs to the line's end, so paths may
      // hold spaces, and its limit of 3071 leaves room for the closing zero.
      if (std::sscanf(line + 2, "%d %d %d %d %d %f %f %f %f %f %f %f %f %3071[^\n]", &cr, &cg, &cb,
                      &ca, &c.flip, &sx, &sy, &sw, &sh, &c.dst.x, &c.dst.y, &c.dst.w, &c.dst.h,
                      file) < 13) {
        continue;
      }
      c.src = {int(std::lround(sx)), int(std::lround(sy)), int(std::lround(sw)),
               int(std::lround(sh))};
      if (c.kind == 'T') {
        // A reference into the map, so the texture stored below is found by later commands. A
        // picture that cannot be loaded leaves null here, and its commands draw nothing.
        auto& texture = pictures[file];
        if (!texture) {
          // Blending as SDL sets it: only for pictures with an alpha channel.
          if (SDL_Surface* s = IMG_Load(file)) {
            texture = SDL_CreateTextureFromSurface(r, s);
            SDL_FreeSurface(s);
            owned.push_back(texture);
          }
        }
        c.texture = texture;
      } else {
        // A label: a text texture of its size, half its pixels lit.
        const int w = std::max(1, c.src.w), h = std::max(1, c.src.h);
        std::vector<Uint32> pixels(std::size_t(w) * std::size_t(h));
        // Runs of three: pixels 0 to 2 are clear, 3 to 5 white, 6 to 8 clear again.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / 3) % 2 ? 0xffffffff : 0;
        c.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (c.texture) {
          SDL_UpdateTexture(c.texture, nullptr, pixels.data(), w * 4);
          // A texture made this way starts without blending, and its clear pixels would overwrite
          // what lies under the label.
          SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
          owned.push_back(c.texture);
        }
        // The texture holds this label alone, so the source starts at its corner instead of the
        // place the game read from.
        c.src = {0, 0, w, h};
      }
    } else if (c.kind == 'S') {
      if (std::sscanf(line + 2, "%d %d %d %d %f %f %f %f", &cr, &cg, &cb, &ca, &c.dst.x, &c.dst.y,
                      &c.dst.w, &c.dst.h) != 8) {
        continue;
      }
    } else if (c.kind == 'C') {
      if (std::sscanf(line + 2, "%f %f %f %f", &c.dst.x, &c.dst.y, &c.dst.w, &c.dst.h) != 4) {
        continue;
      }
    } else if (c.kind != 'P') {
      continue;
    }
    c.color = {Uint8(cr), Uint8(cg), Uint8(cb), Uint8(ca)};
    // Scaled smoothly, as the game's pictures are: the same pixels on screen.
    if (c.texture) SDL_SetTextureScaleMode(c.texture, SDL_ScaleModeLinear);
    commands.push_back(c);
  }
  std::fclose(in);

  // Replays the commands in file order: later ones cover earlier ones, and a clip stays in force
  // until the next C or P.
  auto drawFrame = [&] {
    for (const Command& c : commands) {
      switch (c.kind) {
        case 'T':
        case 'L':
          if (!c.texture) break;
          // Colour and alpha belong to the texture, which several commands may share, so they are
          // set again before each copy.
          SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
          SDL_SetTextureAlphaMod(c.texture, c.color.a);
          if (c.flip == 0) {
            SDL_RenderCopyF(r, c.texture, &c.src, &c.dst);
          } else {
            SDL_RenderCopyExF(r, c.texture, &c.src, &c.dst, 0, nullptr,
                              static_cast<SDL_RendererFlip>(c.flip));
          }
          break;
        case 'S':
          // A fully opaque fill needs no blending, which spares reading the pixels beneath.
          SDL_SetRenderDrawBlendMode(r,
                                     c.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
          SDL_SetRenderDrawColor(r, c.color.r, c.color.g, c.color.b, c.color.a);
          SDL_RenderFillRectF(r, &c.dst);
          break;
        case 'C': {
          const SDL_Rect clip{int(std::lround(c.dst.x)), int(std::lround(c.dst.y)),
                              int(std::lround(c.dst.w)), int(std::lround(c.dst.h))};
          SDL_RenderSetClipRect(r, &clip);
          break;
        }
        case 'P':
          SDL_RenderSetClipRect(r, nullptr);
          break;
      }
    }
    SDL_RenderPresent(r);
  };
  // Paces frames by a schedule of 16 ms steps, not by a fixed pause. Starting at 1000, the first
  // frame is due to end at 1016; if it is done at 1005, the loop sleeps 11 ms. A late frame does
  // not shift the schedule, so the next ones run without sleeping until they have caught up.
  auto run = [&](int n) {
    Uint64 next = SDL_GetTicks64();
    for (int i = 0; i < n; ++i) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      drawFrame();
      next += 16;
      const Uint64 now = SDL_GetTicks64();
      if (next > now) SDL_Delay(static_cast<Uint32>(next - now));
    }
  };
  // Thirty frames outside the measurement let first-use costs pass.
  run(30);
  const double cpu = cpuSeconds();
  run(frames);
  // CPU seconds over the measured frames become ms a frame: 0.48 s over 240 frames prints 2.000.
  // The parent parses this exact layout.
  std::printf("bare %.3f %zu %zu\n", (cpuSeconds() - cpu) * 1000.0 / frames, commands.size(),
              pictures.size());
  // Textures go before the renderer, because destroying the renderer frees those still left and
  // these pointers would then be stale.
  for (SDL_Texture* t : owned) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace bench
