// The windowed game beside bare SDL2 programs doing the same work (see kUsage below): the main
// screen's CPU per frame at two window sizes, the start-up to the first frame on fresh and kept
// X servers, and the headless start. Every figure is the median over rounds that interleave
// ours with its baseline, each run in a process of its own.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "LaterStart.h"
#include "app/GameApplication.h"
#include "core/GameManager.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/backends/sdl/SdlWindowBackend.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "hosts/desktop/host/BusyIndicatorView.h"
#include "scene/GameScene.h"
#include "tests/support/ScriptedHostFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int kWindowWidth = 639;
constexpr int kWindowHeight = 852;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::filesystem::path scratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumetide-bench-XXXXXX").string();
  return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

void quietLogs() {
  engine::setLogSink([](engine::LogLevel level, std::string_view tag, std::string_view message) {
    if (level >= engine::LogLevel::Error) {
      std::fprintf(stderr, "%.*s: %.*s\n", int(tag.size()), tag.data(), int(message.size()),
                   message.data());
    }
  });
}

GameScene* mainScene() {
  auto* scene = engine::Engine::current().director().getRunningScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<GameScene*>(scene->getChildren().front().get());
}

int visibleFoods(GameScene& scene) {
  int n = 0;
  for (int i = 0; i < FoodLayer::kSlots; ++i) n += scene.food(i)->foodSprite()->isVisible() ? 1 : 0;
  return n;
}

// What the last frame drew, one line a command, in window pixels (origin top-left):
//   T r g b a flip sx sy sw sh dx dy dw dh file   a picture's part (file: the picture)
//   L r g b a flip sx sy sw sh dx dy dw dh        a text label's texture (no file)
//   S r g b a dx dy dw dh                         a filled rectangle
//   C x y w h / P                                 a clip pushed / popped
// Rotated commands are written as their bounding boxes.
int writeFrame(const std::string& path) {
  const engine::Director& director = engine::Engine::current().director();
  const engine::FrameTransform frame = director.getFrameTransform();
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return 0;
  int commands = 0;
  for (const engine::DrawCommand& cmd : director.lastFrame().commands()) {
    const engine::Color4B& c = cmd.color;
    switch (cmd.kind) {
      case engine::DrawCommand::Kind::PushClip: {
        const engine::Rect r = frame.toPixels(cmd.clip);
        std::fprintf(out, "C %.2f %.2f %.2f %.2f\n", r.minX(), r.minY(), r.size.width,
                     r.size.height);
        break;
      }
      case engine::DrawCommand::Kind::PopClip:
        std::fprintf(out, "P\n");
        break;
      case engine::DrawCommand::Kind::SolidQuad: {
        const engine::Rect r = frame.toPixels(
            cmd.transform.apply(engine::Rect(0, 0, cmd.size.width, cmd.size.height)));
        std::fprintf(out, "S %d %d %d %d %.2f %.2f %.2f %.2f\n", c.r, c.g, c.b, c.a, r.minX(),
                     r.minY(), r.size.width, r.size.height);
        break;
      }
      case engine::DrawCommand::Kind::TexturedQuad: {
        if (!cmd.texture) continue;
        const engine::Rect r = frame.toPixels(
            cmd.transform.apply(engine::Rect(0, 0, cmd.size.width, cmd.size.height)));
        const engine::Rect& t = cmd.textureRect;
        const bool flipX = cmd.flipX != (cmd.transform.a < 0);
        const bool flipY = cmd.flipY != (cmd.transform.d < 0);
        const int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
        const auto file = cmd.texture->key() == "label"
                              ? std::filesystem::path()
                              : engine::fileUtils().fullPath(cmd.texture->key());
        std::fprintf(out, "%c %d %d %d %d %d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %s\n",
                     file.empty() ? 'L' : 'T', c.r, c.g, c.b, c.a, flip, t.minX(), t.minY(),
                     t.size.width, t.size.height, r.minX(), r.minY(), r.size.width, r.size.height,
                     file.c_str());
        break;
      }
    }
    ++commands;
  }
  std::fclose(out);
  return commands;
}

// Child: the real main screen in a window of `width` x `height`: the title tapped, the
// interstitial closed, food walking. Prints its renderer, the CPU and wall milliseconds per
// frame, the foods on screen and the commands of the last frame, written to `framePath`.
int childFrames(const std::string& renderer, int frames, int width, int height,
                const std::string& framePath) {
  const auto folder = scratchFolder();
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(folder));
  quietLogs();
  int code = 1;
  {
    engine::Engine e;
    engine::RecordingAudioEngine audio(false);
    engine::ScopedAudioEngine audioScope(audio);
    engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
    engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
    bench::saveLaterStart();
    // The player closes the interstitial, as the desktop's own host lets them once it has run.
    testing_support::ScriptedHostFixture host;
    host->setAnswer("showInterstitial", AppBase::ScriptedHost::Answer::later(1));
    GameApplication app;
    engine::SdlWindowOptions options;
    options.width = width;
    options.height = height;
    options.fitToDisplay = false;
    options.renderer =
        renderer == "software" ? engine::RendererChoice::Software : engine::RendererChoice::Auto;
    engine::SdlWindowBackend window(e, app, options);
    if (window.open() && window.launch()) {
      // The title takes its tap once the start-up queries are answered: tap until it goes.
      GameScene* scene = nullptr;
      const engine::Vec2 centre = GameManager::center();
      // Frames in runs of 30: a run's first frame has no time behind it.
      for (int i = 0; i < 30 && !(scene = mainScene()); ++i) {
        e.touchDispatcher().touchBegan(0, centre);
        e.touchDispatcher().touchEnded(0, centre);
        window.run(30);
      }
      for (int i = 0; i < 30 && scene && scene->popupOpen(); ++i) {
        window.run(30);
        host->pump();
      }
      if (!scene || scene->popupOpen()) {
        std::fprintf(stderr, "the main screen %s\n",
                     scene ? "kept its popup open" : "did not come after the title's tap");
      } else {
        window.run(360);  // the foods walk in
        const double cpu = cpuSeconds();
        const auto start = Clock::now();
        const std::uint64_t ran = window.run(static_cast<std::uint64_t>(frames));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const int foods = visibleFoods(*scene);
        const int commands = writeFrame(framePath);
        std::printf("%s %.3f %.3f %d %d\n", window.rendererName().c_str(),
                    (cpuSeconds() - cpu) * 1000.0 / double(ran), wall * 1000.0 / double(ran), foods,
                    commands);
        code = 0;
      }
    }
    e.director().end();
    GameManager::purgeSharedInstance();
  }
  engine::installUserSettings(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return code;
}

// Child: a bare SDL2 program drawing a written frame (writeFrame) `frames` times in a window of
// the same size with the same renderer, at 60 frames a second; prints CPU ms per frame.
int childBareFrames(const std::string& renderer, int frames, int width, int height,
                    const std::string& framePath) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return 1;
  if (renderer == "software") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* r = SDL_CreateRenderer(window, -1,
                                       renderer == "software"
                                           ? SDL_RENDERER_SOFTWARE
                                           : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) return 1;
  struct Command {
    char kind;
    SDL_Color color;
    int flip;
    SDL_Rect src;
    SDL_FRect dst;
    SDL_Texture* texture;
  };
  std::vector<Command> commands;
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
      if (std::sscanf(line + 2, "%d %d %d %d %d %f %f %f %f %f %f %f %f %3071[^\n]", &cr, &cg, &cb,
                      &ca, &c.flip, &sx, &sy, &sw, &sh, &c.dst.x, &c.dst.y, &c.dst.w, &c.dst.h,
                      file) < 13) {
        continue;
      }
      c.src = {int(std::lround(sx)), int(std::lround(sy)), int(std::lround(sw)),
               int(std::lround(sh))};
      if (c.kind == 'T') {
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
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / 3) % 2 ? 0xffffffff : 0;
        c.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (c.texture) {
          SDL_UpdateTexture(c.texture, nullptr, pixels.data(), w * 4);
          SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
          owned.push_back(c.texture);
        }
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

  auto drawFrame = [&] {
    for (const Command& c : commands) {
      switch (c.kind) {
        case 'T':
        case 'L':
          if (!c.texture) break;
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
  run(30);
  const double cpu = cpuSeconds();
  run(frames);
  std::printf("bare %.3f %zu %zu\n", (cpuSeconds() - cpu) * 1000.0 / frames, commands.size(),
              pictures.size());
  for (SDL_Texture* t : owned) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// Runs `args` with stderr (and stdout) into a pipe; the milliseconds until a line holding
// `marker` came (or until the end, for an empty marker), and the output.
struct Run {
  double ms = -1;
  std::string output;
};

Run runUntil(const std::vector<std::string>& args, const std::string& marker) {
  Run result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(n));
    if (!marker.empty() && result.ms < 0 && result.output.find(marker) != std::string::npos) {
      result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (marker.empty()) {
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result.ms = -1;
  return result;
}

// The game's first frame, drawn headless from the same save in a window of the default size,
// written as writeFrame does; returns its command count.
int writeFirstFrame(const std::string& path) {
  const auto folder = scratchFolder();
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(folder));
  quietLogs();
  int commands = 0;
  {
    engine::Engine e;
    engine::RecordingAudioEngine audio(false);
    engine::ScopedAudioEngine audioScope(audio);
    engine::HeadlessBackend backend(e, {kWindowWidth, kWindowHeight});
    engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
    engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
    bench::saveLaterStart();
    GameApplication app;
    app.applicationDidFinishLaunching();
    // The desktop's busy indicator, as its host puts it over the title while the start-up
    // queries are out: the same view, on the director's overlay (it shows itself only once an
    // exchange has taken half a second, so a first frame may not draw it).
    auto overlay = engine::Node::create();
    overlay->setContentSize(e.director().getWinSize());
    overlay->addChild(desktop::BusyIndicatorView::create(std::nullopt, std::string("Loading...")));
    e.director().setOverlay(overlay);
    backend.runFrame();
    commands = writeFrame(path);
    e.director().setOverlay(nullptr);
    e.director().end();
    GameManager::purgeSharedInstance();
  }
  engine::installUserSettings(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return commands;
}

std::string self() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

// An X server of this run's own (Xvfb, on the first free display); stopped by its pid.
struct XServer {
  pid_t pid = -1;
  std::string display;

  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x1400x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) {
      stop();
      return false;
    }
    char name[40];
    std::snprintf(name, sizeof name, ":%d", std::atoi(buffer));
    display = name;
    return true;
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~XServer() { stop(); }
};

constexpr const char* kUsage =
    "usage: bench_windowed [--benchmark_min_time=0.0x]\n"
    "\n"
    "The windowed game beside bare SDL2 programs doing the same work, each in processes of its\n"
    "own, rounds interleaved, medians printed (one round with --benchmark_min_time=0.0x):\n"
    "  - CPU per frame of the real main screen (the title tapped, the interstitial closed, food\n"
    "    walking; the foods counted) at 639x852 and at 958x1278, against a bare SDL2 program\n"
    "    drawing the game's last frame (background, creature, foods, buttons, banners, labels)\n"
    "    at the same places with the same renderer;\n"
    "  - the time from starting lumetide to its first frame on screen, against\n"
    "    lumetide_bare_first_frame (SDL2, libpng, libjpeg, FreeType only) showing the same frame:\n"
    "    the title picture and, when the busy indicator already shows, its dimmer, card, dots and\n"
    "    text line in the same font;\n"
    "    both on a fresh X server for every start and on one kept running;\n"
    "  - the headless game from start to first frame, exit included, beside a program that\n"
    "    only loads the game's libraries.\n"
    "Uses $DISPLAY for the frames when set, else an Xvfb of its own; start-ups always run on\n"
    "Xvfb servers of its own.\n";

// The renderer word and CPU ms of a frame child's last line.
struct FrameRun {
  std::string renderer = "?";
  double cpu = -1;
  double wall = 0;
  int foods = 0;
  int commands = 0;
};

std::string lastLine(const std::string& output) {
  const auto line = output.rfind('\n', output.size() > 1 ? output.size() - 2 : 0);
  return output.substr(line == std::string::npos ? 0 : line + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 6 && args[0] == "--child-frames") {
    return childFrames(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                       std::atoi(args[4].c_str()), args[5]);
  }
  if (args.size() == 6 && args[0] == "--child-bare-frames") {
    return childBareFrames(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                           std::atoi(args[4].c_str()), args[5]);
  }
  // A short run (as the test script makes) takes one round.
  bool quick = false;
  for (const std::string& a : args) quick = quick || a.starts_with("--benchmark_min_time=0.0");
  const int rounds = quick ? 1 : 5;
  if (system("command -v Xvfb >/dev/null") != 0) {
    std::printf("bench_windowed: no Xvfb; skipped\n");
    return 0;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  XServer frameServer;
  if (!std::getenv("DISPLAY")) {
    if (!frameServer.start()) {
      std::printf("bench_windowed: Xvfb did not start; skipped\n");
      return 0;
    }
    setenv("DISPLAY", frameServer.display.c_str(), 1);
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const auto work = scratchFolder();
  std::error_code ec;

  // 1. CPU per frame of the main screen, at two window sizes.
  const int frames = quick ? 60 : 240;
  std::string rendererUsed = "software";
  for (const auto& [width, height] :
       {std::pair{kWindowWidth, kWindowHeight}, std::pair{958, 1278}}) {
    const std::string framePath = (work / std::to_string(width)).string();
    std::vector<double> game, bare;
    FrameRun last;
    std::string bareLine;
    for (int round = 0; round < rounds; ++round) {
      const Run run = runUntil({self(), "--child-frames", "auto", std::to_string(frames),
                                std::to_string(width), std::to_string(height), framePath},
                               "");
      FrameRun f;
      char name[64] = "?";
      if (run.ms < 0 || std::sscanf(lastLine(run.output).c_str(), "%63s %lf %lf %d %d", name,
                                    &f.cpu, &f.wall, &f.foods, &f.commands) != 5) {
        std::fprintf(stderr, "bench_windowed: the game's frames failed:\n%s\n", run.output.c_str());
        return 1;
      }
      f.renderer = name;
      last = f;
      rendererUsed = f.renderer == "software" ? "software" : "gpu";
      game.push_back(f.cpu);
      const Run b = runUntil({self(), "--child-bare-frames", rendererUsed, std::to_string(frames),
                              std::to_string(width), std::to_string(height), framePath},
                             "");
      double cpu = 0;
      std::size_t commands = 0, pictures = 0;
      if (b.ms < 0 || std::sscanf(lastLine(b.output).c_str(), "bare %lf %zu %zu", &cpu, &commands,
                                  &pictures) != 3) {
        std::fprintf(stderr, "bench_windowed: the bare frames failed:\n%s\n", b.output.c_str());
        return 1;
      }
      bare.push_back(cpu);
      bareLine.assign(std::to_string(commands))
          .append(" commands from ")
          .append(std::to_string(pictures))
          .append(" picture files");
    }
    const double ours = median(game);
    const double baseline = median(bare);
    std::printf(
        "windowed main screen %dx%d, %s renderer, %d frames a run, %d foods walking, %d draw "
        "commands: lumetide %.3f ms CPU per frame = %.3f of the 16.7 ms budget (goal <= 0.3: "
        "%s); a bare SDL2 program drawing the same frame (%s) %.3f ms; ratio %.2f\n",
        width, height, last.renderer.c_str(), frames, last.foods, last.commands, ours,
        ours / kFrameBudgetMs, ours / kFrameBudgetMs <= 0.3 ? "met" : "NOT met", bareLine.c_str(),
        baseline, ours / std::max(1e-9, baseline));
  }

  // 2. Start-up to the first frame shown, against the bare program, on fresh and kept servers.
  const std::string firstFrame = (work / "first-frame").string();
  const int firstCommands = writeFirstFrame(firstFrame);
  const auto save = scratchFolder();
  const std::vector<std::string> game = {LUMETIDE_EXECUTABLE, "--frames",   "1", "--mute",
                                         "--save-dir",        save.string()};
  const std::vector<std::string> bare = {LUMETIDE_BARE_FIRST_FRAME,
                                         rendererUsed,
                                         std::to_string(kWindowWidth),
                                         std::to_string(kWindowHeight),
                                         firstFrame,
                                         engine::FontLibrary::kSystemFontFile,
                                         "Loading..."};
  // The save as a later start leaves it, and every file in the page cache.
  runUntil(game, "first frame shown");
  auto startOn = [&](const std::string& display, const std::vector<std::string>& command) {
    setenv("DISPLAY", display.c_str(), 1);
    return runUntil(command, "first frame shown").ms;
  };
  std::vector<double> gameFresh, bareFresh, gameKept, bareKept;
  XServer kept;
  if (!kept.start()) {
    std::printf("bench_windowed: Xvfb did not start; start-ups skipped\n");
    return 0;
  }
  startOn(kept.display, game);
  startOn(kept.display, bare);
  // A start takes well under a tenth of a second and one preemption moves it by a fifth, so
  // start-ups take many more rounds than the frames above.
  for (int round = 0; round < 4 * rounds + 3; ++round) {
    for (const auto* command : {&game, &bare}) {
      XServer fresh;
      if (!fresh.start()) continue;
      (command == &game ? gameFresh : bareFresh).push_back(startOn(fresh.display, *command));
    }
    gameKept.push_back(startOn(kept.display, game));
    bareKept.push_back(startOn(kept.display, bare));
  }
  kept.stop();
  for (const auto& [what, g, b] :
       {std::tuple{"a fresh X server for each start", &gameFresh, &bareFresh},
        std::tuple{"one X server kept running", &gameKept, &bareKept}}) {
    const double ratio = median(*g) / std::max(1e-9, median(*b));
    std::printf(
        "first frame shown (%s renderer, %s, %zu starts each): lumetide %.1f ms; "
        "lumetide_bare_first_frame showing the same %d-command frame %.1f ms; ratio %.2f "
        "(goal <= 1.05: %s)\n",
        rendererUsed.c_str(), what, g->size(), median(*g), firstCommands, median(*b), ratio,
        ratio <= 1.05 ? "met" : "NOT met");
  }
  if (frameServer.pid > 0) setenv("DISPLAY", frameServer.display.c_str(), 1);

  // 3. The headless start.
  std::vector<std::string> headless = game;
  headless.push_back("--headless");
  // The same with the save in memory, where the start's durable commits cost no disk waits.
  const auto memorySave = std::filesystem::path("/dev/shm") / save.filename();
  std::filesystem::create_directories(memorySave, ec);
  std::vector<std::string> headlessInMemory = headless;
  headlessInMemory[5] = memorySave.string();
  const std::vector<std::string> floor = {LUMETIDE_LIBRARY_FLOOR};
  runUntil(headless, "");
  runUntil(headlessInMemory, "");
  runUntil(floor, "");
  std::vector<double> headlessMs, headlessInMemoryMs, floorMs;
  for (int round = 0; round < 4 * rounds + 3; ++round) {
    headlessMs.push_back(runUntil(headless, "").ms);
    headlessInMemoryMs.push_back(runUntil(headlessInMemory, "").ms);
    floorMs.push_back(runUntil(floor, "").ms);
  }
  std::filesystem::remove_all(save, ec);
  std::filesystem::remove_all(memorySave, ec);
  if (!std::getenv("LUMETIDE_BENCH_KEEP")) std::filesystem::remove_all(work, ec);
  const double inMemory = median(headlessInMemoryMs);
  std::printf(
      "headless start to first frame, exit included: %.1f ms with the save in memory (goal <= "
      "50: %s); %.1f ms with it on %s, where the start's durable commits wait for the disk\n",
      inMemory, inMemory <= 50 ? "met" : "NOT met", median(headlessMs), save.parent_path().c_str());
  std::printf(
      "  a program that only loads the game's libraries runs %.1f ms, leaving %.1f ms for the "
      "game\n",
      median(floorMs), inMemory - median(floorMs));
  return 0;
}
