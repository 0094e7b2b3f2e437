// The windowed backend on a real X server (Xvfb in CI): a click made by the X server itself
// arrives as a touch in design units. Skipped unless SDL_VIDEODRIVER=x11 and a DISPLAY are set
// (ctest runs it on an X server of its own, tests/support/with-own-xvfb).
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/backends/sdl/SdlWindowBackend.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "engine/touch/Touch.h"
#include "engine/touch/TouchDispatcher.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/support/GameHarness.h"

using namespace engine;

namespace {

// XTest, loaded at run time so the build needs no X development files.
struct FakeInput {
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using Flush = int (*)(void*);
  using Motion = int (*)(void*, int, int, int, unsigned long);
  using Button = int (*)(void*, unsigned int, int, unsigned long);

  // Members are initialised in the order written, so the libraries must stay above the function
  // pointers and the display below them. A missing library or symbol leaves its pointer null,
  // which is what ready() looks for.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  OpenDisplay openDisplay =
      x11 ? reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay")) : nullptr;
  CloseDisplay closeDisplay =
      x11 ? reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay")) : nullptr;
  Flush flush = x11 ? reinterpret_cast<Flush>(dlsym(x11, "XFlush")) : nullptr;
  Motion motion = xtst ? reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent")) : nullptr;
  Button button = xtst ? reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent")) : nullptr;
  // A null name makes Xlib use DISPLAY. This is a connection apart from SDL's own, so the click
  // comes to the window from the server.
  void* display = openDisplay ? openDisplay(nullptr) : nullptr;

  // Has to be true before click() is called, which uses the pointers without testing them.
  bool ready() const { return display && flush && motion && button; }
  // Screen -1 means the one the pointer is on, and the last argument is a delay of 0. Button 1 is
  // the left one, pressed with 1 and released with 0. Xlib buffers requests, so without the flush
  // they could stay on this side.
  void click(int x, int y) {
    motion(display, -1, x, y, 0);
    button(display, 1, 1, 0);
    button(display, 1, 0, 0);
    flush(display);
  }
  ~FakeInput() {
    if (display) closeDisplay(display);
  }
};

// Notes only beginnings and ends, so one click makes two entries whatever pointer motion comes
// with it.
class Taps : public Layer {
 public:
  std::vector<std::pair<char, Vec2>> seen;
  void onEnter() override {
    Layer::onEnter();
    registerTouchHandler(TouchPriority::kScreen, true);
  }
  bool onTouchBegan(const Touch& t) override {
    seen.push_back({'b', t.location});
    return true;
  }
  void onTouchEnded(const Touch& t) override { seen.push_back({'e', t.location}); }
};

// Sets no design size, unlike an application with a real launch hook; the tests here do not call
// launch() and work with the size the harness provides.
class NoHooks : public Application {
 public:
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
};

}  // namespace

TEST(SdlWindowUnderX11, ARealClickArrivesAsATouchInDesignUnits) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Under another SDL video driver the window would not be on the X server, and a click made there
  // could never reach it.
  if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY")) {
    GTEST_SKIP() << "needs SDL_VIDEODRIVER=x11 and an X display (run under xvfb-run)";
  }
  FakeInput input;
  if (!input.ready()) GTEST_SKIP() << "XTest is not available";

  testing_support::GameHarness h;
  NoHooks app;
  SdlWindowOptions options;
  options.fitToDisplay = false;
  SdlWindowBackend backend(h.engine(), app, options);
  ASSERT_TRUE(backend.open());
  auto scene = Scene::create();
  auto taps = std::make_shared<Taps>();
  scene->addChild(taps);
  h.runScene(scene);
  // Let the window map before clicking into it.
  for (int i = 0; i < 10; ++i) backend.runFrame(1.0 / 60);

  // XTest takes positions on the whole screen, so the window's own position is added to the point
  // inside it.
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(backend.window(), &wx, &wy);
  input.click(wx + 160, wy + 213);  // a quarter of the way in from the top-left
  // The click travels through the X server and back, so it may not be there on the next frame. The
  // loop waits up to 30 rounds of 10 ms and stops as soon as both entries are in.
  for (int i = 0; i < 30 && taps->seen.size() < 2; ++i) {
    SDL_Delay(10);
    backend.runFrame(1.0 / 60);
  }
  ASSERT_EQ(taps->seen.size(), 2u);
  EXPECT_EQ(taps->seen[0].first, 'b');
  EXPECT_EQ(taps->seen[1].first, 'e');
  const Vec2 want = backend.windowPointToDesign(160, 213);
  EXPECT_NEAR(taps->seen[0].second.x, want.x, 0.01);
  EXPECT_NEAR(taps->seen[0].second.y, want.y, 0.01);
  // The comparison above uses the backend's own mapping, which would hide an error in it, so the
  // point is also pinned by number: 160 * 4 / 3 = 213.3 and 1136 - 213 * 4 / 3 = 852.
  EXPECT_NEAR(want.x, 213.3, 0.5);
  EXPECT_NEAR(want.y, 852.0, 0.5);
}

// Asks for the GPU first to learn the driver's name, then lets Auto choose and checks the choice
// against that name. The result depends on the machine, so the expectation is worked out instead
// of fixed.
TEST(SdlWindowUnderX11, OnAnOpenGlDriverDrawingOnTheCpuAutoTakesTheSoftwareRenderer) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY")) {
    GTEST_SKIP() << "needs SDL_VIDEODRIVER=x11 and an X display (run under xvfb-run)";
  }
  testing_support::GameHarness h;
  NoHooks app;
  SdlWindowOptions options;
  options.fitToDisplay = false;
  std::string glRenderer;
  {
    // The block closes this backend, window and all, before the second one is opened; only the
    // name outlives it.
    options.renderer = RendererChoice::Gpu;
    SdlWindowBackend gpu(h.engine(), app, options);
    ASSERT_TRUE(gpu.open());
    glRenderer = gpu.glRendererName();
    // Asking for the GPU may still end on the software renderer, and then no driver name is
    // expected.
    if (!gpu.isSoftwareRenderer()) {
      EXPECT_FALSE(glRenderer.empty());
    }
  }
  options.renderer = RendererChoice::Auto;
  SdlWindowBackend chosen(h.engine(), app, options);
  ASSERT_TRUE(chosen.open());
  // Auto must end in software in two cases: no OpenGL driver gave a name, or the name is one of
  // those that draw on the CPU.
  EXPECT_EQ(chosen.isSoftwareRenderer(), glRenderer.empty() || isSoftwareGlRenderer(glRenderer))
      << glRenderer;
  // It draws: the frame reaches the window and reads back.
  auto scene = Scene::create();
  h.runScene(scene);
  for (int i = 0; i < 3; ++i) chosen.runFrame(1.0 / 60);
  std::vector<std::uint8_t> rgba;
  int w = 0, hh = 0;
  EXPECT_TRUE(chosen.renderer().readFrame(rgba, w, hh));
  EXPECT_EQ(hh, 852) << "drawn at the window's own size";
}
