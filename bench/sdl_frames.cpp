// CPU time per drawn frame on SDL's software renderer, offscreen, at the default 639 x 852 window
// (the 852 x 1136 design drawn at 0.75, straight into the output), for a scene shaped like the
// main screen: background, 15 walking foods with a two-frame animation, the character, a gauge,
// 6 buttons and 3 labels.
//   BM_MainScreenFrame              the whole engine frame: actions, draw list, drawing
//   BM_MainScreenFrameChangingLabel the same with one label's text changing every frame, its
//                                   text rendered at the output's size
//   BM_MainScreenFrameChangingLabelAtDesignSize  the same with the text rendered at the design
//                                   size, as before text followed the output (the baseline of
//                                   the label's cost)
//   BM_BareRenderCopyLoop           the same textures drawn by a bare loop of SDL_RenderCopy
//                                   calls, each picture scaled straight into the same window
// After the table: median and 99th percentile of each as a share of the 16.67 ms frame budget
// (goal: median under 0.15, p99 under 0.3), the ratio of ours to the bare loop (goal: 1.5) and
// of the changing label at the output's size to the design size (goal: 1.2).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/base/Engine.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"

namespace {

using namespace engine;

// Measures thread CPU time per frame for a synthetic scene and reports it against a 60 Hz budget.
// MainScreen builds the scene from generated textures; runEngineFrames steps the director and
// draws its queue through SdlRenderer into an Offscreen surface, while the bare loop turns one
// such queue into plain SDL copies beforehand and times just those. FrameTimes keeps a sample per
// frame and publishes its percentiles as benchmark counters. BudgetReporter collects those
// counters with the CPU times as runs are reported, so its summary has to come after the
// benchmarks have run.
constexpr double kFrameBudget = 1.0 / 60.0;
constexpr int kOutputWidth = 639;
constexpr int kOutputHeight = 852;
constexpr const char* kFont = "fonts/HanaMinA.ttf";

// Counts the calling thread alone, so time spent waiting or taken by other processes does not
// enter the samples.
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A picture with soft transparent edges, like the game's foods and buttons.
TexturePtr blobTexture(const std::string& key, int w, int h, Color4B c, bool opaque) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Offsets are taken at the pixel's centre and run from just above -0.5 to just under 0.5 on
      // both axes. The distance d is 0 in the middle and about 1 at the middle of an edge; corners
      // would reach about 1.41 and are clamped to 1.
      const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) - 0.5f;
      const float d = std::min(1.0f, 2.0f * std::sqrt(dx * dx + dy * dy));
      std::uint8_t* p = rgba.data() + static_cast<std::size_t>((y * w + x) * 4);
      // Red and green lose up to 30 percent towards the rim while blue stays: a red of 240 falls
      // to 168 at d = 1.
      p[0] = static_cast<std::uint8_t>(c.r * (1 - 0.3f * d));
      p[1] = static_cast<std::uint8_t>(c.g * (1 - 0.3f * d));
      p[2] = c.b;
      // Solid up to d = 0.9, then fading linearly to nothing: d = 0.95 gives 127 and d = 1 gives
      // 0. The opaque case keeps 255 throughout, which lets the bare loop switch blending off for
      // that texture.
      p[3] = opaque ? 255 : static_cast<std::uint8_t>(d < 0.9f ? 255 : 255 * (1 - d) * 10);
    }
  }
  return std::make_shared<Texture2D>(key, w, h, std::move(rgba));
}

// Two textures serve the whole scene. Foods, character, buttons and gauge are rectangles cut from
// the one sheet, so they share a single texture.
struct Pictures {
  TexturePtr background = blobTexture("background", 852, 1136, {90, 140, 200, 255}, true);
  TexturePtr sheet = blobTexture("sheet", 1024, 1024, {240, 180, 90, 255}, false);
  // Wraps after eight columns, so any index from 0 up is valid: 7 ends at x = 880, inside the
  // 1024-wide sheet, and 8 starts again at 0.
  SpriteFramePtr food(int i) const {
    return SpriteFrame::create(sheet, {static_cast<float>(110 * (i % 8)), 0, 110, 110});
  }
  SpriteFramePtr character(int i) const {
    // Does not wrap: the scene uses 0 to 2, whose last rectangle ends at x = 780. An index of 3
    // would run past the sheet's right edge.
    return SpriteFrame::create(sheet, {static_cast<float>(260 * i), 200, 260, 260});
  }
  SpriteFramePtr button() const { return SpriteFrame::create(sheet, {0, 500, 140, 140}); }
  SpriteFramePtr gauge() const { return SpriteFrame::create(sheet, {0, 700, 480, 36}); }
};

// x falls in 100 to 749 and y in 350 to 749, in design units.
Vec2 randomPoint() {
  return {100.0f + static_cast<float>(random32() % 650),
          350.0f + static_cast<float>(random32() % 400)};
}

// Sends a food to a random point and, when it arrives, calls itself for the next one, so the walk
// has no end. Four loops of two 0.3 s frames last 2.4 s, the same as the move, so both halves of
// the spawn finish together. The callback holds its own copy of the frames, because the caller's
// Animation is a temporary that is gone by then.
void walk(Sprite& food, const Animation& frames) {
  Animation loop = frames;
  loop.loops = 4;
  food.runAction(
      sequence(spawn(moveTo(2.4, randomPoint()), animate(loop)),
               callWithTarget([frames](Node& n) { walk(static_cast<Sprite&>(n), frames); })));
}

// The offscreen software renderer at the default window.
struct Offscreen {
  // Members are initialised in the order they are declared, so the surface must stay above the
  // renderer made from it. The destructor goes the other way, since the renderer draws into the
  // surface.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kOutputWidth, kOutputHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ~Offscreen() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
};

// The engine is the first member, so it exists before the textures and is destroyed after them.
// The label pointer does not own its label; it is good while the scene holds it.
struct MainScreen {
  Engine engine;
  Pictures pictures;
  Label* changing = nullptr;

  // `frame`: the director's frame; labels render their text at its scale.
  explicit MainScreen(Size frame = {kOutputWidth, kOutputHeight}) {
    // Installed before the foods are placed and start walking, as both take random points.
    engine.setRandom(std::make_unique<ScriptedRandom>(42));
    Director& director = engine.director();
    director.setFrameSize(frame);
    // For the default 639 x 852 frame this is a scale of 852 / 1136 = 0.75, and for an 852 x 1136
    // frame a scale of 1.
    director.setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight);
    const Size win = director.getWinSize();
    auto scene = Scene::create();
    auto background = Sprite::createWithTexture(pictures.background);
    background->setPosition(win.width / 2, win.height / 2);
    scene->addChild(background, -1);
    auto foods = Layer::create();
    scene->addChild(foods, 1);
    for (int i = 0; i < 15; ++i) {
      auto food = Sprite::createWithSpriteFrame(pictures.food(i));
      food->setPosition(randomPoint());
      food->setFlippedX(i % 2 == 1);
      foods->addChild(food);
      // Two neighbouring columns make the animation; for i = 7 they are columns 7 and 0.
      walk(*food, Animation{{pictures.food(i), pictures.food(i + 1)}, 0.3, 1});
    }
    auto character = Sprite::createWithSpriteFrame(pictures.character(0));
    character->setPosition(426, 568);
    scene->addChild(character, 2);
    // Two legs of 2 s, there and back, repeated without end. Each leg's animation, two frames of
    // 0.25 s looped four times, also takes 2 s, so moving and animating stay in step.
    character->runAction(repeatForever(sequence(
        spawn(moveTo(2.0, {300, 500}),
              animate(Animation{{pictures.character(0), pictures.character(1)}, 0.25, 4})),
        spawn(moveTo(2.0, {550, 620}),
              animate(Animation{{pictures.character(1), pictures.character(2)}, 0.25, 4})))));
    auto gauge = ProgressTimer::create(Sprite::createWithSpriteFrame(pictures.gauge()));
    gauge->setBarChangeRate({1, 0});
    gauge->setMidpoint({0, 0});
    gauge->setPercentage(60);
    gauge->setPosition(win.width / 2, win.height - 90);
    scene->addChild(gauge, 3);
    for (int i = 0; i < 6; ++i) {
      auto button = Sprite::createWithSpriteFrame(pictures.button());
      // Centres run from x = 80 to 770 in steps of 138. Buttons are 140 wide, so neighbours
      // overlap by 2 units.
      button->setPosition(80.0f + 138.0f * static_cast<float>(i), 90);
      scene->addChild(button, 4);
    }
    auto exp = Label::create("1000/1000", kFont, 22);
    exp->setPosition(win.width / 2 - 240, win.height - 134);
    scene->addChild(exp, 5);
    auto recovery = Label::create("回復まで60:00", kFont, 23);
    recovery->setPosition(200, 130);
    scene->addChild(recovery, 6);
    auto name = Label::create("なまえ", kFont, 30);
    name->setPosition(win.width / 2, win.height - 40);
    scene->addChild(name, 5);
    // The label whose text the changing-label benchmarks rewrite. The scene graph keeps it alive
    // after the local pointer goes.
    changing = recovery.get();
    director.runWithScene(scene);
  }
};

struct FrameTimes {
  std::vector<double> seconds;
  // Sorts the samples in place, so their frame order is lost. With no samples it adds no counters,
  // and the early return also keeps size() - 1 from wrapping round below.
  void report(benchmark::State& state) {
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) {
      // Picks an actual sample without interpolating: of 120 samples, 0.5 takes index 60 and 0.99
      // takes index 118. The clamp keeps a q of 1 inside the vector.
      return seconds[std::min(seconds.size() - 1,
                              static_cast<std::size_t>(q * static_cast<double>(seconds.size())))];
    };
    // A share of the budget, not a time: a median of 2.5 ms becomes 0.15.
    state.counters["median_of_budget"] = at(0.5) / kFrameBudget;
    state.counters["p99_of_budget"] = at(0.99) / kFrameBudget;
  }
};

// The frame size given to MainScreen decides at what scale labels render their text, while the
// transform below decides where pixels land. Varying just the first isolates the cost of rendering
// text at the output's size.
void runEngineFrames(benchmark::State& state, bool changeLabel, bool textAtDesignSize = false) {
  Offscreen out;
  MainScreen screen(textAtDesignSize ? Size{852, 1136} : Size{kOutputWidth, kOutputHeight});
  // Always drawn onto the window's pixels; only where the text is rendered differs.
  FrameTransform transform;
  transform.scale = static_cast<float>(kOutputHeight) / 1136.0f;
  transform.designHeight = 1136;
  transform.outputWidth = kOutputWidth;
  transform.outputHeight = kOutputHeight;
  // Declared after the Offscreen, so it is destroyed while the SDL renderer it was given still
  // exists.
  SdlRenderer renderer(out.renderer);
  FrameTimes times;
  int n = 0;
  for (auto _ : state) {
    // Starts before the text is changed, so that rendering the new label counts towards the frame.
    const double start = threadCpuSeconds();
    if (changeLabel) {
      ++n;
      char text[32];
      // Reads as minutes and seconds, and consecutive frames differ: n = 125 gives 02:05. The text
      // repeats after 3600 frames. In UTF-8 it takes 17 bytes and a terminator, well within the
      // buffer.
      std::snprintf(text, sizeof text, "回復まで%02d:%02d", (n / 60) % 60, n % 60);
      screen.changing->setString(text);
    }
    // Has to come before the drawing, as it steps the actions and produces the queue that
    // lastFrame returns.
    screen.engine.director().mainLoop(kFrameBudget);
    renderer.drawFrame(screen.engine.director().lastFrame(), transform);
    renderer.present();
    // The clock is read before push_back runs, so a growing vector does not show in this frame's
    // own sample.
    times.seconds.push_back(threadCpuSeconds() - start);
  }
  times.report(state);
}

void BM_MainScreenFrame(benchmark::State& state) {
  runEngineFrames(state, false);
}
BENCHMARK(BM_MainScreenFrame)->MinTime(2.0);

void BM_MainScreenFrameChangingLabel(benchmark::State& state) {
  runEngineFrames(state, true);
}
BENCHMARK(BM_MainScreenFrameChangingLabel)->MinTime(2.0);

void BM_MainScreenFrameChangingLabelAtDesignSize(benchmark::State& state) {
  // The second flag gives the director an 852 x 1136 frame, so text is rendered at scale 1 and
  // then drawn at 0.75.
  runEngineFrames(state, true, true);
}
BENCHMARK(BM_MainScreenFrameChangingLabelAtDesignSize)->MinTime(2.0);

// The baseline: what SDL itself costs for the same pictures. It draws what the engine's last
// frame drew, straight from SDL textures made once, with no scene graph and no draw list.
void BM_BareRenderCopyLoop(benchmark::State& state) {
  Offscreen out;
  MainScreen screen;
  // One step is enough to get a draw queue. The director is not stepped again in this benchmark,
  // so the reference to that frame can be read throughout the setup.
  screen.engine.director().mainLoop(kFrameBudget);
  const RenderQueue& frame = screen.engine.director().lastFrame();
  // Keyed by the engine texture's address, so pictures cut from the same sheet share one SDL
  // texture.
  std::map<const Texture2D*, SDL_Texture*> textures;
  struct Copy {
    SDL_Texture* texture;
    SDL_Rect src;
    SDL_Rect dst;
  };
  std::vector<Copy> copies;
  const float H = screen.engine.director().getWinSize().height;
  const float k = static_cast<float>(kOutputHeight) / H;
  for (const DrawCommand& cmd : frame.commands()) {
    // The baseline copies textures, so commands that have none are left out.
    if (!cmd.texture) continue;
    // A reference to the map's slot, which is null when the key is new. Assigning to it below
    // therefore stores the texture for later commands too.
    SDL_Texture*& t = textures[cmd.texture];
    if (!t) {
      t = SDL_CreateTexture(out.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                            cmd.texture->width(), cmd.texture->height());
      // The engine's pixels are bytes in R, G, B, A order while the SDL texture is ARGB8888, so
      // they are converted once here, outside the timed loop. Both layouts use 4 bytes a pixel,
      // hence the same size and pitch.
      std::vector<std::uint8_t> argb(cmd.texture->pixels().size());
      SDL_ConvertPixels(cmd.texture->width(), cmd.texture->height(), SDL_PIXELFORMAT_RGBA32,
                        cmd.texture->pixels().data(), cmd.texture->width() * 4,
                        SDL_PIXELFORMAT_ARGB8888, argb.data(), cmd.texture->width() * 4);
      SDL_UpdateTexture(t, nullptr, argb.data(), cmd.texture->width() * 4);
      // Checks the fourth byte of each source pixel, its alpha, and stops at the first that is not
      // 255. A wholly opaque texture is then copied without blending, which is cheaper.
      bool opaque = true;
      for (std::size_t i = 3; i < argb.size() && opaque; i += 4)
        opaque = cmd.texture->pixels()[i] == 255;
      SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
    const Rect& r = cmd.textureRect;
    const SDL_Rect src{static_cast<int>(r.minX()), static_cast<int>(r.minY()),
                       static_cast<int>(r.size.width), static_cast<int>(r.size.height)};
    // Size and place come from the scale and translation parts of the transform alone. A negative
    // scale makes the picture extend to the left of tx, so the left edge is the smaller of the two
    // ends: tx = 300, a = -1 and a width of 110 give 190.
    const float w = std::fabs(cmd.transform.a) * cmd.size.width;
    const float h = std::fabs(cmd.transform.d) * cmd.size.height;
    const float x = std::min(cmd.transform.tx, cmd.transform.tx + cmd.transform.a * cmd.size.width);
    // The top edge, which is the larger y because the design's y axis points up.
    const float y =
        std::max(cmd.transform.ty, cmd.transform.ty + cmd.transform.d * cmd.size.height);
    // SDL's y axis points down, so the top is measured from the design height before scaling. A
    // picture with its bottom at 20 and a height of 140 has its top at 160 and lands at (1136 -
    // 160) * 0.75 = 732, 105 pixels tall. Sizes are held to at least 1 so a tiny picture does not
    // vanish.
    const SDL_Rect dst{static_cast<int>(std::lround(x * k)),
                       static_cast<int>(std::lround((H - y) * k)),
                       std::max(1, static_cast<int>(std::lround(w * k))),
                       std::max(1, static_cast<int>(std::lround(h * k)))};
    // Scaled pictures filtered, as the engine draws them.
    SDL_SetTextureScaleMode(
        t, src.w == dst.w && src.h == dst.h ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // Keeps the commands' order, which is the drawing order, so later pictures cover earlier ones
    // as in the engine's frame.
    copies.push_back({t, src, dst});
  }
  FrameTimes times;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    // No clear: the opaque background covers the window, as in the engine's frame.
    for (const Copy& c : copies) SDL_RenderCopy(out.renderer, c.texture, &c.src, &c.dst);
    SDL_RenderPresent(out.renderer);
    times.seconds.push_back(threadCpuSeconds() - start);
  }
  times.report(state);
  // Done before the Offscreen is destroyed at the end of the function, because SDL textures belong
  // to their renderer.
  for (auto& [key, t] : textures) SDL_DestroyTexture(t);
}
BENCHMARK(BM_BareRenderCopyLoop)->MinTime(2.0);

// Prints the usual console table and also remembers the figures needed for the summary.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips aggregate rows and failed runs, so the summary rests on measured iterations. If a
      // benchmark is repeated, the last repetition's figures replace the earlier ones.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The function name alone is the key, without the suffix that MinTime adds to the full name,
      // so summary can look benchmarks up by their plain names.
      Figures& f = figures_[run.run_name.function_name];
      f.cpu = run.GetAdjustedCPUTime();
      if (auto it = run.counters.find("median_of_budget"); it != run.counters.end())
        f.median = it->second;
      if (auto it = run.counters.find("p99_of_budget"); it != run.counters.end())
        f.p99 = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void summary() const {
    for (const auto& [name, f] : figures_) {
      std::printf("%s: median %.3f of the frame budget, p99 %.3f\n", name.c_str(), f.median, f.p99);
    }
    const auto ours = figures_.find("BM_MainScreenFrame");
    const auto bare = figures_.find("BM_BareRenderCopyLoop");
    // A filter on the command line can leave either benchmark out, and a zero baseline cannot be
    // divided by; in those cases the ratio is not printed.
    if (ours != figures_.end() && bare != figures_.end() && bare->second.cpu > 0) {
      std::printf("ratio BM_MainScreenFrame / BM_BareRenderCopyLoop = %.2f (goal <= 1.5)\n",
                  ours->second.cpu / bare->second.cpu);
    }
    const auto label = figures_.find("BM_MainScreenFrameChangingLabel");
    const auto before = figures_.find("BM_MainScreenFrameChangingLabelAtDesignSize");
    if (label != figures_.end() && before != figures_.end() && before->second.cpu > 0) {
      std::printf(
          "ratio changing label at the output's size / at the design size = %.2f (goal <= 1.2)\n",
          label->second.cpu / before->second.cpu);
    }
  }

 private:
  struct Figures {
    double cpu = 0;
    double median = 0;
    double p99 = 0;
  };
  // Ordered by name, so the summary lists benchmarks alphabetically and not in the order they ran.
  std::map<std::string, Figures> figures_;
};

}  // namespace

constexpr const char* kUsage =
    "usage: bench_sdl_frames [google-benchmark flags]\n"
    "CPU time per frame on SDL's software renderer, offscreen, at the default 639 x 852 window,\n"
    "for a main-screen-shaped scene (background, 15 walking foods, the character, a gauge,\n"
    "6 buttons, 3 labels), at least 2 s of frames each:\n"
    "  BM_MainScreenFrame             the whole engine frame: actions, draw list, drawing\n"
    "  BM_MainScreenFrameChangingLabel  the same, one label's text changing every frame,\n"
    "                                 rendered at the output's size\n"
    "  BM_MainScreenFrameChangingLabelAtDesignSize  the same text rendered at the design size\n"
    "  BM_BareRenderCopyLoop          the baseline: the same textures drawn by a bare loop of\n"
    "                                 SDL_RenderCopy calls, scaled straight into the window\n"
    "After the table: each one's median and 99th percentile as a share of the 16.67 ms budget\n"
    "(goal: median under 0.15, p99 under 0.3), ours over the bare loop (goal <= 1.5), and the\n"
    "changing label at the output's size over the design size (goal <= 1.2).\n";

int main(int argc, char** argv) {
  // Prints this program's own usage and goes on; the flag stays in argv, so the library sees it
  // next. The flush keeps this text ahead of the library's.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs("\ngoogle-benchmark flags:\n", stdout);
      std::fflush(stdout);
    }
  }
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so anything left over is a mistyped or
  // unknown argument and ends the run with code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  // Must follow the run, since the figures are gathered while results are reported.
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
