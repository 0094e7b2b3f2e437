// The real main scene, its food slots filled, drawn at a phone's 1080 x 1920 by both renderers
// in one run: the OpenGL ES renderer on Mesa's llvmpipe (surfaceless EGL) and the SDL software
// renderer onto a surface of that size. Per frame,
// the main thread's CPU, the whole process's CPU (llvmpipe rasterises on its own threads) and
// the wall time, split for GL ES into building the batches (drawFrame) and waiting for the
// rasteriser (glFinish); beside it, in the same run, the old path that drew the design frame and
// scaled it over the surface, with the fragments each writes per frame.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LaterStart.h"
#include "app/GameApplication.h"
#include "core/GameManager.h"
#include "engine/backends/gles/EglOffscreenContext.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/base/Clock.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/GameScene.h"

namespace {

// Starts the whole game headless under a hand-advanced clock, taps into the main scene, then steps
// it frame by frame and hands the resulting draw queue to several renderers in turn. The current,
// old-path and SDL renderers get the same queue, transform and background colour, so their figures
// compare like with like. A Stopwatch reads its clocks when constructed, and Totals::add
// accumulates the time from then until now; stepping the scene falls outside these spans. The
// frame count has to be settled before Totals::print, which divides by it.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kFrames = 600;
// The smoke run of every benchmark (--benchmark_min_time=...) draws only a few frames.
constexpr int kSmokeFrames = 30;
int g_frames = kFrames;
constexpr double kBudgetMs = 1000.0 / 60.0;

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Constructing one reads all three clocks through the member initialisers, so declaring a
// Stopwatch starts it and assigning a fresh one restarts it.
struct Stopwatch {
  double thread = seconds(CLOCK_THREAD_CPUTIME_ID);
  double process = seconds(CLOCK_PROCESS_CPUTIME_ID);
  double wall = seconds(CLOCK_MONOTONIC);
};

struct Totals {
  double thread = 0, process = 0, wall = 0;
  // Takes the end reading first, before any arithmetic, so the summing is not counted in the span.
  // The start is left untouched, so nested spans can each be closed on their own.
  void add(const Stopwatch& from) {
    const Stopwatch now;
    thread += now.thread - from.thread;
    process += now.process - from.process;
    wall += now.wall - from.wall;
  }
  void print(const char* what) const {
    // Held as a double so the divisions keep their fractions. Five wall seconds over 600 frames
    // print as 8.33 ms, 0.50 of the 16.67 ms budget.
    const double n = g_frames;
    std::printf(
        "%-34s main thread %6.2f ms  process %6.2f ms  wall %6.2f ms  (%.2f of the budget)\n", what,
        thread / n * 1e3, process / n * 1e3, wall / n * 1e3, wall / n * 1e3 / kBudgetMs);
  }
};

// Gives null while no scene runs, while the running scene is empty, or while its first child is
// some other type, which lets main poll it until the title has given way.
GameScene* mainScene() {
  auto* scene = engine::Engine::current().director().getRunningScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<GameScene*>(scene->getChildren().front().get());
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_gles_frames [--benchmark_min_time=ANY]\n"
    "The real main scene (title tapped, its food slots filled over a simulated minute) drawn\n"
    "at 1080 x 1920, 600 frames (30 with --benchmark_min_time, as scripts/test runs it), by the\n"
    "OpenGL ES renderer on Mesa's llvmpipe (surfaceless EGL) and, in the same run, by the old\n"
    "GL ES path (the design frame drawn, then scaled over the surface) and by SDL's software\n"
    "renderer onto a surface of that size. Prints per frame the main thread's CPU, the whole\n"
    "process's CPU (llvmpipe rasterises on its own threads) and the wall time, GL ES split into\n"
    "building the batches and glFinish; the fragments written per frame as a multiple of the\n"
    "surface's pixels, beside the old path's (goal 1.15); GL ES process CPU over the old path's\n"
    "(goal 0.5) and over SDL's; and what the scene's first command alone (the background\n"
    "picture, magnified and filtered over the whole surface every frame, without the copy the\n"
    "renderer keeps of it) costs, as a share of the old path.\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Matches the prefix alone, so whatever value follows the flag is ignored; its presence is
    // what shortens the run.
    if (std::string_view(argv[i]).starts_with("--benchmark_min_time")) g_frames = kSmokeFrames;
  }
  // mkdtemp replaces the six X's in place, so the string must be writable, and afterwards it holds
  // the real folder name. The settings store and the final removal both use that name.
  std::string folder = (std::filesystem::temp_directory_path() / "lumetide-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(folder));
  // The views carry no terminating zero, hence the explicit lengths in the format. Messages below
  // Error are dropped and cannot mix with the figures.
  engine::setLogSink([](engine::LogLevel level, std::string_view tag, std::string_view message) {
    if (level >= engine::LogLevel::Error) {
      std::fprintf(stderr, "%.*s: %.*s\n", int(tag.size()), tag.data(), int(message.size()),
                   message.data());
    }
  });

  // Declared ahead of the GL renderers, so it is destroyed after them and they never outlive their
  // context.
  engine::EglOffscreenContext surface(kWidth, kHeight);
  if (!surface.isReady()) {
    std::fprintf(stderr, "bench_gles_frames: no OpenGL ES: %s\n", surface.why().c_str());
    return 1;
  }

  engine::Engine e;
  auto clock = std::make_unique<engine::ManualClock>(1'800'000'000);
  // Taken before the pointer is moved into the engine. The move hands over ownership but leaves
  // the clock object where it is, so this reference can still advance it.
  engine::ManualClock& wall = *clock;
  e.setClock(std::move(clock));
  e.setRandom(std::make_unique<engine::ScriptedRandom>(7));
  engine::RecordingAudioEngine audio(false);
  engine::ScopedAudioEngine audioScope(audio);
  engine::HeadlessBackend backend(e, {kWidth, kHeight});
  engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
  engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);

  bench::saveLaterStart();
  GameApplication app;
  app.applicationDidFinishLaunching();
  e.touchDispatcher().touchBegan(0, GameManager::center());
  e.touchDispatcher().touchEnded(0, GameManager::center());
  // Gives the change of scene at most 120 frames and stops at the first one that shows the main
  // scene; the check after the loop turns a scene that never came into exit code 1.
  for (int frame = 0; frame < 120 && !mainScene(); ++frame) backend.runFrames(1);
  if (!mainScene()) {
    std::fprintf(stderr, "bench_gles_frames: the main scene did not start\n");
    return 1;
  }
  // The food slots fill as their wall-clock respawns come.
  for (int second = 0; second < 60; ++second) {
    // The clock does not follow the frames by itself here, so each simulated second is one clock
    // step plus 60 frames: 3600 frames for the minute.
    wall.advance(1);
    backend.runFrames(60);
  }

  engine::GlesRenderer gles;
  // The old path in the same run: the scene into a design-size framebuffer, then that scaled
  // over the whole surface.
  engine::GlesRenderer oldPath;
  oldPath.setScalesADesignFrame(true);
  // SDL's software renderer onto a surface of the same size, drawing straight into it too.
  SDL_Surface* sdlSurface =
      SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdlRenderer = sdlSurface ? SDL_CreateSoftwareRenderer(sdlSurface) : nullptr;
  // One test covers both failures, since a missing surface already left the renderer null.
  if (!sdlRenderer) return 1;
  auto sdl = std::make_unique<engine::SdlRenderer>(sdlRenderer);
  engine::Director& director = e.director();
  Totals glesBatches, glesFinish, glesAll, oldAll, sdlAll, backdropAll;
  engine::RenderQueue backdropOnly;
  engine::GlesRenderer backdropPath;
  backdropPath.setDrawsLeast(false);  // drawn whole and filtered every frame
  std::size_t drawCalls = 0, commands = 0, uploads = 0;
  double fragments = 0, oldFragments = 0;
  for (int frame = 0; frame < g_frames; ++frame) {
    // Keeps the clock in step with the 60 frames a second drawn: 600 frames advance it ten times,
    // the first time at frame 0.
    if (frame % 60 == 0) wall.advance(1);
    backend.runFrame();
    const engine::RenderQueue& queue = director.lastFrame();
    const engine::FrameTransform transform = director.getFrameTransform();
    const engine::Color3B background = director.getBackgroundColor();

    // Spans drawFrame and glFinish together, while part is restarted between them, so the whole is
    // measured rather than added up from its pieces.
    const Stopwatch all;
    Stopwatch part;
    gles.drawFrame(queue, transform, background);
    glesBatches.add(part);
    part = Stopwatch();
    // Blocks until the queued GL work is done. Without it the rasteriser threads' CPU time would
    // run on into the next path's span.
    glFinish();
    glesFinish.add(part);
    glesAll.add(all);
    drawCalls += gles.lastFrameStats().drawCalls;
    commands += gles.lastFrameStats().commands;
    uploads += gles.lastFrameStats().uploads;
    fragments += gles.lastFrameStats().fragments;

    const Stopwatch old;
    oldPath.drawFrame(queue, transform, background);
    glFinish();
    oldAll.add(old);

    // The floor under any frame that draws the background picture every frame.
    backdropOnly.clear();
    // An empty queue has no front, so the backdrop queue then stays empty and the renderer gets no
    // commands.
    if (!queue.commands().empty()) backdropOnly.add(queue.commands().front());
    const Stopwatch backdrop;
    backdropPath.drawFrame(backdropOnly, transform, background);
    glFinish();
    backdropAll.add(backdrop);
    oldFragments += oldPath.lastFrameStats().fragments;

    const Stopwatch sdlStart;
    sdl->drawFrame(queue, transform, background);
    // Kept inside the span, as glFinish is for GL, so that work SDL has batched is paid for here.
    sdl->present();
    sdlAll.add(sdlStart);
  }
  // 2,073,600 pixels. A printed 1.15 therefore means 2,384,640 fragments written in an average
  // frame.
  const double pixels = static_cast<double>(kWidth) * kHeight;
  // Commands and draw calls are whole-number averages, rounded down; the uploads are the total
  // over the run.
  std::printf(
      "main scene, %d frames at %dx%d straight to the surface, %zu draw commands in %zu GL "
      "draw calls a frame, %zu textures uploaded in all; GL: %s\n",
      g_frames, kWidth, kHeight, commands / static_cast<std::size_t>(g_frames),
      drawCalls / static_cast<std::size_t>(g_frames), uploads, surface.rendererName().c_str());
  glesAll.print("GL ES on llvmpipe, whole frame");
  glesBatches.print("  drawFrame (batches, uploads)");
  glesFinish.print("  glFinish (rasterising)");
  oldAll.print("GL ES old path (design frame, scaled)");
  sdlAll.print("SDL software renderer, whole frame");
  std::printf(
      "GL ES fragments per frame: %.3f x the surface's pixels (old path %.2f x; goal 1.15)\n",
      fragments / g_frames / pixels, oldFragments / g_frames / pixels);
  // Compares process time because llvmpipe's threads do not show in the main thread's. The ratio
  // can use the raw totals, as both paths drew the same number of frames.
  std::printf("GL ES process CPU per frame: %.2f ms, old path %.2f ms: %.2f of it (goal 0.5)\n",
              glesAll.process / g_frames * 1e3, oldAll.process / g_frames * 1e3,
              glesAll.process / oldAll.process);
  std::printf("GL ES / SDL, process CPU: %.2f\n", glesAll.process / sdlAll.process);
  std::printf(
      "GL ES, the background picture alone magnified and filtered over the surface every frame "
      "(drawn whole, no copy): process CPU %.2f ms a frame, %.2f of the old path's whole "
      "frame\n",
      backdropAll.process / g_frames * 1e3, backdropAll.process / oldAll.process);

  director.end();
  // Taken down from the outside in: the wrapper holds the raw SDL renderer, and that renderer
  // draws into the surface, so each must go before what it uses.
  sdl.reset();
  SDL_DestroyRenderer(sdlRenderer);
  SDL_FreeSurface(sdlSurface);
  // With an error code passed, a folder that cannot be removed raises no exception and the run
  // still exits with 0.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
