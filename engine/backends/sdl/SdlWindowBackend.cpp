/*
 * Opens an SDL window with a renderer and drives the game's frame loop in it. open() must succeed
 * before launch() and then run(); launch() only calls the application's hook, and run() repeats
 * pump events, step the director, draw, present, pace. Events pass through handleEvent(), which
 * turns input into touches or the back key and window changes into a new frame size or background
 * and foreground hooks. The background flag and the clock readings tie these paths together: going
 * away drops live touches, and coming back restarts the step clock. Frames are paced by vsync
 * while it is trusted and otherwise by sleeping until a deadline.
 */
#include "engine/backends/sdl/SdlWindowBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>

#include "engine/base/Engine.h"
#include "engine/base/FirstFrameGate.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/touch/TouchDispatcher.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "window";
constexpr int kMouseTouchId = 0;
// Frames measured before deciding whether vsync really paces the loop.
constexpr int kVsyncProbeFrames = 30;
// Both ends are inclusive: a display reporting 59 Hz passes, one reporting 75 or 144 does not.
constexpr int kSlowestTrustedRefresh = 55;
constexpr int kFastestTrustedRefresh = 65;
constexpr double kDisplayShare = 0.9;

// The renderer string of the OpenGL context current on this thread (the one an SDL OpenGL
// renderer just made); empty when there is none.
std::string currentGlRenderer() {
  // Without a current context the answer is empty, so a renderer that is not OpenGL is never taken
  // for a CPU driver.
  if (!SDL_GL_GetCurrentContext()) return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

}  // namespace

// Looks for known CPU driver names anywhere in the lower-cased string, so "llvmpipe (LLVM)"
// matches on "llvmpipe". An empty string matches nothing and gives false.
bool isSoftwareGlRenderer(std::string_view glRenderer) {
  std::string lower(glRenderer);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char may hold.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view cpu :
       {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "lavapipe",
        "microsoft basic render", "gdi generic"}) {
    if (lower.find(cpu) != std::string::npos) return true;
  }
  return false;
}

// Matches by prefix, so entries such as "nvidia0", "dri/card0" or "dri/renderD128" count. The
// error_code overloads keep a missing or unreadable folder from throwing.
bool hasGpuDevice(const std::filesystem::path& deviceFolder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(deviceFolder, ec)) return true;
  const auto anyStartingWith = [&](const std::filesystem::path& folder,
                                   std::initializer_list<std::string_view> prefixes) {
    std::error_code walk;
    // A folder that cannot be opened, such as an absent "dri", sets walk and ends the loop at
    // once, which reads as no match.
    for (std::filesystem::directory_iterator it(folder, walk), end; !walk && it != end;
         it.increment(walk)) {
      const std::string name = it->path().filename().string();
      for (std::string_view prefix : prefixes) {
        if (name.starts_with(prefix)) return true;
      }
    }
    return false;
  };
  return anyStartingWith(deviceFolder, {"nvidia", "dxg"}) ||
         anyStartingWith(deviceFolder / "dri", {"card", "renderD"});
}

// The engine and the application are kept by reference, so both must outlive this object. Nothing
// is created until open().
SdlWindowBackend::SdlWindowBackend(Engine& engine, Application& application,
                                   SdlWindowOptions options)
    : engine_(engine), application_(application), options_(std::move(options)) {}

// Undoes open() in reverse, and each check lets it follow an open() that failed halfway. The gate
// is released first so that threads waiting for a first frame that never came are let go.
// renderer_ was built on sdlRenderer_ and goes before it, and the window goes after its renderer.
SdlWindowBackend::~SdlWindowBackend() {
  releaseFirstFrame();
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// On failure whatever was already made stays in the members for the destructor to free.
bool SdlWindowBackend::open() {
  // The mouse is touch 0 and fingers are touches of their own: no synthetic doubles.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    log(LogLevel::Error, kTag, std::string("cannot start SDL video: ") + SDL_GetError());
    return false;
  }
  videoStarted_ = true;

  // A zero or negative size from the options becomes one point.
  int width = std::max(1, options_.width);
  int height = std::max(1, options_.height);
  SDL_Rect usable;
  if (options_.fitToDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 &&
      height > usable.h) {
    // One factor for both sides keeps the aspect: 639x852 on a display with 800 usable points
    // gives 0.9 * 800 / 852, about 0.845, hence about 540x720.
    const double shrink = kDisplayShare * usable.h / height;
    width = std::max(1, static_cast<int>(width * shrink));
    height = std::max(1, static_cast<int>(height * shrink));
  }
  const int x = options_.position ? options_.position->x : int(SDL_WINDOWPOS_CENTERED);
  const int y = options_.position ? options_.position->y : int(SDL_WINDOWPOS_CENTERED);
  window_ = SDL_CreateWindow(options_.title.c_str(), x, y, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    log(LogLevel::Error, kTag, std::string("cannot open the window: ") + SDL_GetError());
    return false;
  }

  if (!makeRenderer()) {
    log(LogLevel::Error, kTag, std::string("cannot make a renderer: ") + SDL_GetError());
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdlRenderer_, &info);
  rendererName_ = info.name ? info.name : "?";
  software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || rendererName_ == "software";
  SDL_DisplayMode mode{};
  // An unknown refresh rate counts as 0, which falls outside the trusted range and leaves pacing
  // to the limiter.
  const int refresh = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
  // Trusted only at about 60 Hz: a faster display would run the game fast, and some drivers
  // claim vsync without waiting. The first frames check the claim.
  vsyncTrusted_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
                  refresh >= kSlowestTrustedRefresh && refresh <= kFastestTrustedRefresh;
  renderer_ = std::make_unique<SdlRenderer>(sdlRenderer_);
  updateFrameSize();
  // Taken after the last step that can fail, so a failed open() never holds the gate. The flag
  // records that this window owes one release.
  first_frame::hold();
  holdsFirstFrame_ = true;
  log(LogLevel::Info, kTag,
      "renderer " + rendererName_ + (vsyncTrusted_ ? ", vsync" : ", frame limiter") + ", window " +
          std::to_string(width) + "x" + std::to_string(height));
  return true;
}

// Tries the accelerated renderer first and falls back to the software one, even for Gpu when
// creation fails. Only Auto rejects a working OpenGL renderer for drawing on the CPU; Gpu keeps
// it.
bool SdlWindowBackend::makeRenderer() {
  const RendererChoice choice = options_.renderer;
  // Loading a CPU OpenGL driver only to put it down again is most of a start's time.
  const bool noGpu = choice == RendererChoice::Auto && !hasGpuDevice();
  if (noGpu) log(LogLevel::Info, kTag, "no GPU on this machine; using the software renderer");
  if (choice != RendererChoice::Software && !noGpu) {
    const Uint32 vsync = options_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    sdlRenderer_ = SDL_CreateRenderer(
        window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
    if (!sdlRenderer_) {
      log(LogLevel::Info, kTag,
          std::string("no hardware renderer (") + SDL_GetError() + "); using the software one");
    } else {
      // Stays set even if the renderer is dropped below, so glRendererName() can still tell which
      // driver was tried.
      glRenderer_ = currentGlRenderer();
      if (choice == RendererChoice::Auto && isSoftwareGlRenderer(glRenderer_)) {
        log(LogLevel::Info, kTag,
            "the OpenGL driver draws on the CPU (" + glRenderer_ +
                "); using the software renderer, which costs less there");
        // SDL allows one renderer per window, so this one must go before the software renderer is
        // created.
        SDL_DestroyRenderer(sdlRenderer_);
        sdlRenderer_ = nullptr;
      }
    }
  }
  if (sdlRenderer_) return true;
  // The software renderer's frame goes to the window as it is: SDL would otherwise upload it
  // through OpenGL, which on a CPU driver costs more than drawing the frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  sdlRenderer_ =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  return sdlRenderer_ != nullptr;
}

bool SdlWindowBackend::launch() {
  launched_ = true;
  return application_.applicationDidFinishLaunching();
}

// Called by open() and on each size change. A failed query or an empty size leaves the director's
// last frame size in place.
void SdlWindowBackend::updateFrameSize() {
  int w = 0;
  int h = 0;
  if (sdlRenderer_ && SDL_GetRendererOutputSize(sdlRenderer_, &w, &h) == 0 && w > 0 && h > 0) {
    const Size pixels{static_cast<float>(w), static_cast<float>(h)};
    // The scenes are laid out once: a resized window shows the same design area, letterboxed.
    if (launched_) {
      engine_.director().fitFrameSize(pixels);
    } else {
      engine_.director().setFrameSize(pixels);
    }
  }
}

Vec2 SdlWindowBackend::windowPointToDesign(float x, float y) const {
  // Window points to drawable pixels (they differ on HiDPI screens), then to design units.
  int windowW = 0, windowH = 0, pixelW = 0, pixelH = 0;
  if (window_) SDL_GetWindowSize(window_, &windowW, &windowH);
  if (sdlRenderer_) SDL_GetRendererOutputSize(sdlRenderer_, &pixelW, &pixelH);
  // On a window 639 points wide with 1278 pixels the scale is 2, so x = 100 becomes pixel 200. A
  // size that is unknown or zero falls back to 1, which also avoids dividing by zero.
  const float sx =
      windowW > 0 && pixelW > 0 ? static_cast<float>(pixelW) / static_cast<float>(windowW) : 1.0f;
  const float sy =
      windowH > 0 && pixelH > 0 ? static_cast<float>(pixelH) / static_cast<float>(windowH) : 1.0f;
  return engine_.director().convertFramePointToDesign(Vec2{x * sx, y * sy});
}

// Losing focus and being minimised can both arrive for one departure; the flag makes the hook run
// once.
void SdlWindowBackend::enterBackground() {
  if (background_) return;
  background_ = true;
  // Forgetting the button and fingers along with the cancel means their later move and release
  // events find no touch and are ignored.
  mouseDown_ = false;
  fingers_.clear();
  engine_.touchDispatcher().cancelAllTouches();
  application_.applicationDidEnterBackground();
}

void SdlWindowBackend::enterForeground() {
  if (!background_) return;
  // Focus can be reported while the window is still minimised; the game then stays in the
  // background until a later event finds it restored.
  if (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return;
  background_ = false;
  // The time spent away is not a frame step.
  lastCounter_ = SDL_GetPerformanceCounter();
  application_.applicationWillEnterForeground();
}

void SdlWindowBackend::handleEvent(const SDL_Event& event) {
  const bool lifecycle = event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT ||
                         event.type == SDL_APP_WILLENTERBACKGROUND ||
                         event.type == SDL_APP_DIDENTERFOREGROUND;
  // The filter is called for lifecycle events too, but its answer cannot stop them.
  if (eventFilter_ && eventFilter_(event) && !lifecycle) return;
  TouchDispatcher& touches = engine_.touchDispatcher();
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // After a device reset SDL's textures are lost and have to be created again.
      if (renderer_) renderer_->forgetTextures();
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      enterBackground();
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      enterForeground();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          updateFrameSize();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          enterBackground();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
          enterForeground();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID) break;
      // A second press without a release in between is dropped, so touch 0 never begins twice.
      if (background_ || mouseDown_) break;
      mouseDown_ = true;
      touches.touchBegan(kMouseTouchId, windowPointToDesign(static_cast<float>(event.button.x),
                                                            static_cast<float>(event.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (!mouseDown_ || event.motion.which == SDL_TOUCH_MOUSEID) break;
      touches.touchMoved(kMouseTouchId, windowPointToDesign(static_cast<float>(event.motion.x),
                                                            static_cast<float>(event.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      // No background check is needed here: enterBackground() has already cleared mouseDown_.
      if (event.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      touches.touchEnded(kMouseTouchId, windowPointToDesign(static_cast<float>(event.button.x),
                                                            static_cast<float>(event.button.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (background_) break;
      int windowW = 0, windowH = 0;
      if (window_) SDL_GetWindowSize(window_, &windowW, &windowH);
      // Finger positions are fractions of the window.
      const Vec2 at = windowPointToDesign(event.tfinger.x * static_cast<float>(windowW),
                                          event.tfinger.y * static_cast<float>(windowH));
      const std::int64_t finger = event.tfinger.fingerId;
      if (event.type == SDL_FINGERDOWN) {
        if (fingers_.contains(finger)) break;
        // Ids count up from 1 and are not reused when a finger lifts, so they stay clear of the
        // mouse's 0.
        const int id = nextFingerId_++;
        fingers_[finger] = id;
        touches.touchBegan(id, at);
        break;
      }
      auto it = fingers_.find(finger);
      // A finger that went down before the touches were cancelled, or whose press was filtered
      // out, is unknown here and its event is dropped.
      if (it == fingers_.end()) break;
      if (event.type == SDL_FINGERMOTION) {
        touches.touchMoved(it->second, at);
      } else {
        touches.touchEnded(it->second, at);
        fingers_.erase(it);
      }
      break;
    }
    case SDL_KEYDOWN:
      // Holding the key down sends repeats; only the first press counts as a back key.
      if (event.key.repeat) break;
      if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK) {
        touches.backKeyPressed();
      }
      break;
    default:
      break;
  }
}

// Safe to call repeatedly: the flag pairs the one hold in open() with one release, whether the
// first frame or the destructor gets here first.
void SdlWindowBackend::releaseFirstFrame() {
  if (holdsFirstFrame_) first_frame::release();
  holdsFirstFrame_ = false;
}

void SdlWindowBackend::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
}

// Passes dt on uncut and does not pace; the cap and the waiting belong to run(). A quit among the
// pending events skips the step.
void SdlWindowBackend::runFrame(double dt) {
  pumpEvents();
  if (!quit_) step(dt);
}

// Needs a successful open(), since renderer_ is used unchecked. The director moves first, so the
// frame drawn is the one this step produced.
void SdlWindowBackend::step(double dt) {
  Director& director = engine_.director();
  director.mainLoop(dt);
  renderer_->drawFrame(director.lastFrame(), director.getFrameTransform(),
                       director.getBackgroundColor());
  renderer_->present();
  // Checked after present(), so waiting threads are let go only once the frame has been handed to
  // the screen.
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    log(LogLevel::Info, kTag, "first frame shown");
    releaseFirstFrame();
  }
}

// Averages the first 30 frames, taken before any limiter sleep. With an interval of 1/60 s, an
// average under about 8.3 ms shows that presenting did not wait, and trust is withdrawn for good.
void SdlWindowBackend::noteFrameTime(double seconds) {
  if (!vsyncTrusted_ || measuredFrames_ >= kVsyncProbeFrames) return;
  measuredSeconds_ += seconds;
  if (++measuredFrames_ < kVsyncProbeFrames) return;
  const double interval = engine_.director().getAnimationInterval();
  if (measuredSeconds_ / kVsyncProbeFrames < 0.5 * interval) {
    vsyncTrusted_ = false;
    log(LogLevel::Info, kTag, "vsync does not pace the frames here; using the frame limiter");
  }
}

void SdlWindowBackend::pace(std::uint64_t frameStart) {
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  noteFrameTime(static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / frequency);
  // A minimised window may not wait for vsync at all, so the limiter runs in the background too.
  if (vsyncTrusted_ && !background_) return;
  const auto interval =
      static_cast<std::uint64_t>(engine_.director().getAnimationInterval() * frequency);
  // Zero means the limiter has not run yet, so the first deadline is one interval after this
  // frame's start.
  if (nextDeadline_ == 0) nextDeadline_ = frameStart;
  // Deadlines advance from the previous deadline and not from now, so a sleep that is slightly
  // short or long is made up in the next frame.
  nextDeadline_ += interval;
  const std::uint64_t now = SDL_GetPerformanceCounter();
  if (now < nextDeadline_) {
    // Rounds down to whole milliseconds: with 6.7 ms left it sleeps 6, and under 1 ms it does not
    // sleep.
    const auto ms =
        static_cast<Uint32>((nextDeadline_ - now) * 1000 / static_cast<std::uint64_t>(frequency));
    // SDL_Delay may sleep longer than asked, which the next deadline absorbs.
    if (ms > 0) SDL_Delay(ms);
  } else if (now > nextDeadline_ + interval) {
    // Far behind (a slow frame, a stall): start afresh rather than rush to catch up.
    nextDeadline_ = now;
  }
}

// Returns 0 at once if open() did not succeed. Only frames that were stepped are counted, so a
// quit found while pumping adds none.
std::uint64_t SdlWindowBackend::run(std::uint64_t maxFrames) {
  if (!renderer_) return 0;
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  // Time spent opening and launching is kept out of the first step.
  lastCounter_ = SDL_GetPerformanceCounter();
  std::uint64_t frames = 0;
  while (!quit_ && (maxFrames == 0 || frames < maxFrames)) {
    const std::uint64_t start = SDL_GetPerformanceCounter();
    // Events first: coming back from the background resets the clock the step is measured on.
    pumpEvents();
    if (quit_) break;
    const std::uint64_t now = SDL_GetPerformanceCounter();
    // After a two-second stall the step is still 0.1 s, and the rest of that time is dropped, not
    // carried over.
    const double dt = std::min(kLongestStep, static_cast<double>(now - lastCounter_) / frequency);
    lastCounter_ = now;
    step(dt);
    ++frames;
    pace(start);
  }
  return frames;
}

}  // namespace engine
