// A bare SDL2 program showing the game's first frame: the pictures and sprite-sheet parts it
// draws at the same places, its dimmer, and its text line in the same font. Linked with SDL2 and
// the decoders a program needs for these files only (libpng, libjpeg, FreeType, as the game
// decodes them): the floor under the game's start-up.
//
// usage: lumetide_bare_first_frame software|gpu WIDTH HEIGHT FRAME-FILE FONT TEXT
// FRAME-FILE is what bench_windowed wrote of the game's first frame; says "first frame shown"
// on stderr once it is on screen.
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Decodes through libpng's simplified API, which converts whatever the file holds to the one
// format asked for. Null when the file cannot be read or decoded.
SDL_Texture* loadPng(SDL_Renderer* r, const char* file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file)) return nullptr;
  // Blue first in memory is how a little-endian machine stores a packed ARGB8888 pixel, so the
  // bytes go to the texture without a swizzle.
  image.format = PNG_FORMAT_BGRA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return nullptr;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (t) {
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  }
  return t;
}

// Null only when the file cannot be opened or the texture cannot be made: libjpeg's standard error
// handler ends the process on a fatal decoding error.
SDL_Texture* loadJpeg(SDL_Renderer* r, const char* file) {
  std::FILE* in = std::fopen(file, "rb");
  if (!in) return nullptr;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, in);
  jpeg_read_header(&info, TRUE);
  // A libjpeg-turbo extension: four bytes a pixel with the last one unused, matching SDL's RGB888,
  // which also takes 32 bits a pixel.
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew each
    // time: with w = 100, scanline 3 starts at byte 1200.
    JSAMPROW row =
        pixels.data() + static_cast<std::size_t>(info.output_scanline) * std::size_t(w) * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(in);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (t) SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
  return t;
}

SDL_Texture* loadPicture(SDL_Renderer* r, const std::string& file) {
  const bool jpeg = file.size() > 4 && (file.ends_with(".jpg") || file.ends_with(".jpeg"));
  return jpeg ? loadJpeg(r, file.c_str()) : loadPng(r, file.c_str());
}

// One line of text in white, `pixels` high, as a texture; `w` gets its width.
SDL_Texture* textLine(SDL_Renderer* r, FT_Face face, const char* text, int pixels, int& w) {
  // Two passes over the text: the first adds up the advances to size the buffer, the second
  // renders each glyph into it. FreeType gives these metrics in 1/64 pixel, hence the shifts by 6:
  // an advance of 704 is 11 pixels.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int height = static_cast<int>(face->size->metrics.height >> 6) + 1;
  int width = 0;
  for (const char* c = text; *c; ++c) {
    // Each byte is looked up as a character code of its own; the cast keeps bytes above 127 from
    // turning negative.
    if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_DEFAULT) == 0) {
      width += static_cast<int>(face->glyph->advance.x >> 6);
    }
  }
  // An empty text still gets one column, since SDL refuses a texture of zero width.
  w = std::max(1, width);
  std::vector<Uint32> argb(static_cast<std::size_t>(w) * static_cast<std::size_t>(height), 0);
  int x = 0;
  for (const char* c = text; *c; ++c) {
    if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned row = 0; row < b.rows; ++row) {
      for (unsigned col = 0; col < b.width; ++col) {
        const int px = x + face->glyph->bitmap_left + static_cast<int>(col);
        // bitmap_top counts upwards from the baseline and rows count downwards: with an ascent of
        // 20 and a top of 15, the glyph's first row lands on row 5.
        const int py = ascent - face->glyph->bitmap_top + static_cast<int>(row);
        // Glyphs may reach outside their advance box, for instance left of the first pen position;
        // those pixels are cut off.
        if (px < 0 || py < 0 || px >= w || py >= height) continue;
        const Uint32 a = b.buffer[row * static_cast<unsigned>(b.pitch) + col];
        // Coverage becomes the alpha of a white pixel, 128 giving 0x80ffffff, so the colour
        // modulation set at drawing time can tint the text.
        argb[static_cast<std::size_t>(py) * std::size_t(w) + std::size_t(px)] = a << 24 | 0xffffff;
      }
    }
    x += static_cast<int>(face->glyph->advance.x >> 6);
  }
  SDL_Texture* t =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, height);
  if (t) {
    SDL_UpdateTexture(t, nullptr, argb.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[1] is not read when there is no argument. A lone argument
  // prints the usage to stdout and returns 0; other wrong counts go to stderr and return 2.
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
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  FT_Library fonts = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&fonts) != 0 || FT_New_Face(fonts, argv[5], 0, &face) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return 1;
  // Has to come before the renderer is created: SDL's software renderer presents through the
  // window surface, and this hint keeps that surface off the GPU.
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* r = SDL_CreateRenderer(
      window, -1,
      software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) return 1;
  std::FILE* in = std::fopen(argv[4], "r");
  if (!in) return 1;
  // Textures by path, so a sheet used by many lines is decoded once.
  std::map<std::string, SDL_Texture*> pictures;
  char line[4096];
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  // Lines are drawn in file order, later ones over earlier ones. The first letter picks the kind:
  // T a picture part, L a text line, S a filled rectangle; other lines are passed over.
  while (std::fgets(line, sizeof line, in)) {
    int cr = 255, cg = 255, cb = 255, ca = 255, flip = 0;
    float sx = 0, sy = 0, sw = 0, sh = 0;
    SDL_FRect dst{};
    char file[3072] = "";
    if (line[0] == 'T' || line[0] == 'L') {
      // The 13 numbers are enough, so a label line may come without a path. The limit of 3071
      // leaves room for the terminator in file.
      if (std::sscanf(line + 2, "%d %d %d %d %d %f %f %f %f %f %f %f %f %3071[^\n]", &cr, &cg, &cb,
                      &ca, &flip, &sx, &sy, &sw, &sh, &dst.x, &dst.y, &dst.w, &dst.h, file) < 13) {
        continue;
      }
      SDL_Texture* texture = nullptr;
      SDL_Rect src{int(std::lround(sx)), int(std::lround(sy)), int(std::lround(sw)),
                   int(std::lround(sh))};
      if (line[0] == 'T') {
        auto& t = pictures[file];
        if (!t) t = loadPicture(r, file);
        texture = t;
      } else {
        int w = 0;
        // The font size is three quarters of the box height, but at least 8: a box 40 high gives
        // 30, one 6 high gives 8.
        texture = textLine(r, face, argv[6], std::max(8, int(std::lround(dst.h * 0.75f))), w);
        int h = 0;
        if (texture) SDL_QueryTexture(texture, nullptr, nullptr, nullptr, &h);
        // The source rectangle read from the line is replaced by the whole text texture, which is
        // then stretched to the recorded box.
        src = {0, 0, w, h};
      }
      if (!texture) continue;
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);  // as the game draws them
      // Modulation stays with a texture, and pictures are shared between lines, so it is set again
      // before each draw.
      SDL_SetTextureColorMod(texture, Uint8(cr), Uint8(cg), Uint8(cb));
      SDL_SetTextureAlphaMod(texture, Uint8(ca));
      SDL_RenderCopyExF(r, texture, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    } else if (line[0] == 'S') {
      if (std::sscanf(line + 2, "%d %d %d %d %f %f %f %f", &cr, &cg, &cb, &ca, &dst.x, &dst.y,
                      &dst.w, &dst.h) != 8) {
        continue;
      }
      // An opaque fill needs no blending; a dimmer with alpha below 255 does.
      SDL_SetRenderDrawBlendMode(r, ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(r, Uint8(cr), Uint8(cg), Uint8(cb), Uint8(ca));
      SDL_RenderFillRectF(r, &dst);
    }
  }
  std::fclose(in);
  SDL_RenderPresent(r);
  // Printed after the present call returns, and stderr is unbuffered, so a waiting process can
  // read it at once.
  std::fprintf(stderr, "first frame shown\n");
  FT_Done_Face(face);
  FT_Done_FreeType(fonts);
  // Destroying the renderer also frees the textures made with it, both the cached pictures and the
  // text lines.
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
