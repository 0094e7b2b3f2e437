// A bare SDL2 program showing the game's first frame: the pictures and sprite-sheet parts it
// draws at the same places, its dimmer, and its text line set with SDL_ttf in the same font.
// Linked with SDL2, SDL2_image and SDL2_ttf only: the floor under the game's start-up.
//
// usage: lumetide_bare_first_frame software|gpu WIDTH HEIGHT FRAME-FILE FONT TEXT
// FRAME-FILE is what bench_windowed wrote of the game's first frame; says "first frame shown"
// on stderr once it is on screen.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 7 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: %s software|gpu WIDTH HEIGHT FRAME-FILE FONT TEXT\n"
                 "Shows the first frame bench_windowed wrote to FRAME-FILE in a window of WIDTH x "
                 "HEIGHT, its labels as TEXT in FONT; says \"first frame shown\" on stderr.\n",
                 argv[0]);
    return argc == 2 ? 0 : 2;
  }
  const bool software = std::strcmp(argv[1], "software") == 0;
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return 1;
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* r = SDL_CreateRenderer(
      window, -1,
      software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) return 1;
  std::FILE* in = std::fopen(argv[4], "r");
  if (!in) return 1;
  std::map<std::string, SDL_Texture*> pictures;
  std::map<int, TTF_Font*> fonts;
  char line[4096];
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  while (std::fgets(line, sizeof line, in)) {
    int cr = 255, cg = 255, cb = 255, ca = 255, flip = 0;
    float sx = 0, sy = 0, sw = 0, sh = 0;
    SDL_FRect dst{};
    char file[3072] = "";
    if (line[0] == 'T' || line[0] == 'L') {
      if (std::sscanf(line + 2, "%d %d %d %d %d %f %f %f %f %f %f %f %f %3071[^\n]", &cr, &cg, &cb,
                      &ca, &flip, &sx, &sy, &sw, &sh, &dst.x, &dst.y, &dst.w, &dst.h, file) < 13) {
        continue;
      }
      SDL_Texture* texture = nullptr;
      SDL_Rect src{int(std::lround(sx)), int(std::lround(sy)), int(std::lround(sw)),
                   int(std::lround(sh))};
      if (line[0] == 'T') {
        auto& t = pictures[file];
        if (!t) t = IMG_LoadTexture(r, file);
        texture = t;
      } else {
        const int size = std::max(8, int(std::lround(dst.h * 0.75f)));
        auto& font = fonts[size];
        if (!font) font = TTF_OpenFont(argv[5], size);
        if (SDL_Surface* s =
                font ? TTF_RenderUTF8_Blended(font, argv[6], {255, 255, 255, 255}) : nullptr) {
          texture = SDL_CreateTextureFromSurface(r, s);
          src = {0, 0, s->w, s->h};
          SDL_FreeSurface(s);
        }
      }
      if (!texture) continue;
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);  // as the game draws them
      SDL_SetTextureColorMod(texture, Uint8(cr), Uint8(cg), Uint8(cb));
      SDL_SetTextureAlphaMod(texture, Uint8(ca));
      SDL_RenderCopyExF(r, texture, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    } else if (line[0] == 'S') {
      if (std::sscanf(line + 2, "%d %d %d %d %f %f %f %f", &cr, &cg, &cb, &ca, &dst.x, &dst.y,
                      &dst.w, &dst.h) != 8) {
        continue;
      }
      SDL_SetRenderDrawBlendMode(r, ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(r, Uint8(cr), Uint8(cg), Uint8(cb), Uint8(ca));
      SDL_RenderFillRectF(r, &dst);
    }
  }
  std::fclose(in);
  SDL_RenderPresent(r);
  std::fprintf(stderr, "first frame shown\n");
  for (auto& [size, font] : fonts) {
    if (font) TTF_CloseFont(font);
  }
  TTF_Quit();
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
