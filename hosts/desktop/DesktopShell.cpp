#include "hosts/desktop/DesktopShell.h"

#include <SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/backends/sdl/SdlWindowBackend.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/media/SdlMixerAudioEngine.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "hosts/desktop/InstalledLayout.h"
#include "hosts/desktop/OwnCoinServer.h"
#include "hosts/desktop/WindowPlacement.h"
#include "hosts/shell/GameShell.h"

namespace desktop {
namespace {

// The handler only sets this flag, whose type a signal handler may portably write. The headless
// loop reads it between frames, so a signal lets the frame in progress finish.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int) {
  g_interrupted = 1;
}

// The window as a player sees it, at its own pixel size: the last frame's draw list drawn
// again offscreen, since a presented window cannot be read back.
bool writeScreenshot(engine::Engine& engine, const std::string& file) {
  engine::SdlOffscreen offscreen;
  if (!offscreen.isReady()) return false;
  engine::Director& director = engine.director();
  offscreen.renderer().drawFrame(director.lastFrame(), director.getFrameTransform(),
                                 director.getBackgroundColor());
  return offscreen.renderer().saveFrame(file);
}

int runHeadless(DesktopContext& context, shell::GameShell& game, bool& quit) {
  const DesktopOptions& options = context.options;
  engine::HeadlessBackend backend(context.engine, {static_cast<float>(options.windowWidth),
                                                   static_cast<float>(options.windowHeight)});
  if (!game.launch(options.windowWidth, options.windowHeight)) {
    std::fprintf(stderr, "lumetide: the game could not start\n");
    return 1;
  }
  // The headless game keeps real time, so that frame N shows what a player sees N frames in,
  // the coin server's answers included; with no frame count it runs until it is interrupted.
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  const auto step = std::chrono::duration<double>(backend.step());
  auto next = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; !quit && !g_interrupted && (options.frames == 0 || i < options.frames);
       ++i) {
    backend.runFrame();
    // No wait after the last frame: the run is over.
    if (options.frames != 0 && i + 1 == options.frames) break;
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(step);
    std::this_thread::sleep_until(next);
  }
  if (!options.screenshot.empty() && !writeScreenshot(context.engine, options.screenshot)) {
    std::fprintf(stderr, "lumetide: could not write the screenshot %s\n",
                 options.screenshot.c_str());
    return 1;
  }
  return 0;
}

std::vector<WindowRect> usableScreens() {
  std::vector<WindowRect> screens;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(i, &r) == 0) screens.push_back({r.x, r.y, r.w, r.h});
  }
  return screens;
}

// Without --window: the place and size the last run left, when a player can still reach it;
// else the largest 3:4 window that suits the screen. Chosen before the window exists, so that
// it opens at its size: a window resized once open made its first frame wait for a second
// framebuffer.
std::optional<WindowRect> chooseWindow(const DesktopOptions& options) {
  if (options.windowGiven) return std::nullopt;
  const std::vector<WindowRect> screens = usableScreens();
  std::optional<WindowRect> place = savedWindow(engine::userSettings());
  if (place && isReachable(*place, screens)) return place;
  // A new window opens centred on the first display.
  if (screens.empty()) return std::nullopt;
  return defaultWindow(screens.front());
}

// Keeps the window's place and size for the next start; a maximised or full-screen window
// keeps the last ones it had before.
void rememberWindow(SDL_Window* window, const DesktopOptions& options) {
  if (!window || options.windowGiven) return;
  const Uint32 flags = SDL_GetWindowFlags(window);
  if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) return;
  WindowRect place;
  SDL_GetWindowPosition(window, &place.x, &place.y);
  SDL_GetWindowSize(window, &place.width, &place.height);
  saveWindow(engine::userSettings(), place);
}

int runWindowed(DesktopContext& context, engine::Application& app, const EventFilter& filter,
                std::unique_ptr<engine::SdlWindowBackend>& backend) {
  const DesktopOptions& options = context.options;
  engine::SdlWindowOptions window;
  window.title = kWindowTitle;
  window.width = options.windowWidth;
  window.height = options.windowHeight;
  window.renderer = options.renderer == "gpu"        ? engine::RendererChoice::Gpu
                    : options.renderer == "software" ? engine::RendererChoice::Software
                                                     : engine::RendererChoice::Auto;
  // The displays are known once SDL's video is up; the backend takes its own share of it.
  const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const std::optional<WindowRect> place = videoUp ? chooseWindow(options) : std::nullopt;
  if (place) {
    window.width = place->width;
    window.height = place->height;
    window.position = engine::SdlWindowOptions::Position{place->x, place->y};
    window.fitToDisplay = false;  // the place is already the one that suits the screen
  }
  backend = std::make_unique<engine::SdlWindowBackend>(context.engine, app, window);
  if (filter) backend->setEventFilter(filter);
  const bool opened = backend->open();
  if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!opened) {
    std::fprintf(stderr,
                 "lumetide: no window could be opened (is there a display?). Without one, run\n"
                 "  lumetide --headless --frames 60 --screenshot out.png\n");
    return 1;
  }
  if (!backend->launch()) {
    std::fprintf(stderr, "lumetide: the game could not start\n");
    return 1;
  }
  backend->run(options.frames);
  rememberWindow(backend->window(), options);
  if (!options.screenshot.empty() && !writeScreenshot(context.engine, options.screenshot)) {
    std::fprintf(stderr, "lumetide: could not write the screenshot %s\n",
                 options.screenshot.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int runDesktop(const DesktopOptions& given, const ApplicationFactory& makeApplication) {
  if (!given.saveDir.empty()) {
    setenv(kSaveDirVariable, given.saveDir.c_str(), 1);
  }
  const std::filesystem::path dataRoot =
      !given.dataDir.empty() ? std::filesystem::path(given.dataDir)
                             : InstalledLayout::dataRoot(engine::ResourcePaths::executableFolder())
                                   .value_or(engine::ResourcePaths::defaultDataRoot());
  // An installed game has its own store key and, unless told a server, starts its own.
  DesktopOptions options = given;
  OwnCoinServer ownServer;
  if (InstalledLayout::isInstalled(dataRoot)) {
    if (options.storeKey.empty())
      options.storeKey = (dataRoot / InstalledLayout::kStoreKey).string();
    const std::filesystem::path program =
        engine::ResourcePaths::executableFolder() / InstalledLayout::kServerProgram;
    std::error_code exists;
    if (options.server.empty() && std::filesystem::is_regular_file(program, exists)) {
      const std::filesystem::path saveFolder =
          options.saveDir.empty()
              ? engine::SettingsStore::defaultSaveFolder(kSaveDirVariable, kSaveFolderName)
              : std::filesystem::path(options.saveDir);
      std::string error;
      if (ownServer.start(program, dataRoot / InstalledLayout::kServerConfig, saveFolder, error)) {
        options.server = ownServer.url();
      } else {
        std::fprintf(stderr, "lumetide: %s; the game goes on without coins\n", error.c_str());
      }
    }
  }

  bool quit = false;
  std::unique_ptr<engine::SdlWindowBackend> backend;
  EventFilter filter;
  std::optional<DesktopContext> context;
  shell::ShellSetup setup;
  setup.dataRoot = dataRoot;
  setup.server = options.server;
  setup.audio = [&](const engine::ResourcePaths& paths) -> std::unique_ptr<engine::AudioEngine> {
    if (options.headless || options.mute) {
      return std::make_unique<engine::RecordingAudioEngine>(false);
    }
    return std::make_unique<engine::SdlMixerAudioEngine>(paths);
  };
  setup.makeApplication = [&](shell::GameShell& game) {
    context.emplace(DesktopContext{game.engine(), engine::fileUtils(), *game.audio(), options,
                                   [&] {
                                     quit = true;
                                     if (backend) backend->requestQuit();
                                   },
                                   [&](EventFilter f) {
                                     filter = f;
                                     if (backend) backend->setEventFilter(std::move(f));
                                   }});
    return makeApplication(*context);
  };
  shell::GameShell game(std::move(setup));
  if (!game.open()) return 1;

  const int code = options.headless ? runHeadless(*context, game, quit)
                                    : runWindowed(*context, game.application(), filter, backend);

  // Scenes and the application go before the window they draw into.
  game.stop();
  backend.reset();
  return code;
}

}  // namespace desktop
