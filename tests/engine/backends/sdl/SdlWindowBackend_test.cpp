/*
 * Feeds hand-made SDL events to a window backend and checks what comes out the other end: touches
 * in design units, back-key presses, background and foreground hooks, and drawn frames. The
 * fixture's open() has to come first in a test that uses it, since it builds the backend, launches
 * the application that sets the design size, and runs a scene whose recording layer notes what
 * gets through. Events mostly go straight into handleEvent, so the order of the calls is the order
 * of the input; one test goes through SDL's queue and run(). The renderer choice is checked apart,
 * through free functions fed with names and a made-up device folder.
 */
#include "engine/backends/sdl/SdlWindowBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/touch/Touch.h"
#include "engine/touch/TouchDispatcher.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

// Records what reaches the scene: touches with their phase, and back-key presses.
class Recorder : public Layer {
 public:
  // One touch event as the layer received it, with the point in design units: the origin is at the
  // bottom left and y grows upwards, the other way round from window points.
  struct Seen {
    char phase;  // 'b'egan, 'm'oved, 'e'nded, 'c'ancelled
    int id;
    Vec2 at;
  };
  std::vector<Seen> seen;
  int backPresses = 0;

  // Touches and the back key are asked for on entering, so events sent before the layer has
  // entered are not recorded.
  void onEnter() override {
    Layer::onEnter();
    registerTouchHandler(TouchPriority::kScreen, true);
    setBackKeyEnabled(true);
  }
  // Accepts a touch at any point without testing bounds, so a wrongly mapped point shows up as a
  // wrong entry instead of a missing one.
  bool onTouchBegan(const Touch& t) override {
    seen.push_back({'b', t.id, t.location});
    return true;
  }
  void onTouchMoved(const Touch& t) override { seen.push_back({'m', t.id, t.location}); }
  void onTouchEnded(const Touch& t) override { seen.push_back({'e', t.id, t.location}); }
  void onTouchCancelled(const Touch& t) override { seen.push_back({'c', t.id, t.location}); }
  void onBackKey() override { ++backPresses; }
};

// Counts the hook calls, but also does the work the tests lean on: it sets the design size at
// launch and stops and starts the director's animation on the way to and from the background.
class CountingApplication : public Application {
 public:
  explicit CountingApplication(Director& director) : director_(director) {}
  bool applicationDidFinishLaunching() override {
    ++launches;
    // With the height fixed at 1136, the design width follows the window's shape: 639 x 852 gives
    // 639 * 1136 / 852 = 852 units, while 800 x 852 gives about 1066.67.
    director_.setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight);
    return true;
  }
  void applicationDidEnterBackground() override {
    ++backgrounds;
    director_.stopAnimation();
  }
  void applicationWillEnterForeground() override {
    ++foregrounds;
    director_.startAnimation();
  }
  int launches = 0;
  int backgrounds = 0;
  int foregrounds = 0;

 private:
  Director& director_;
};

// x and y are window points counted from the top left. A mouse id of 0 marks a real mouse, as
// opposed to SDL_TOUCH_MOUSEID, which SDL puts on mouse events it makes from touches.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.which = 0;
  return e;
}

// The button mask stays 0 even when a test means a drag, so the backend has to remember from the
// earlier press that the button is down.
SDL_Event mouseMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, not as points, so these
// values do not depend on the window's size.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// A repeat of 1 is what SDL sets on the presses it generates while a key is held down.
SDL_Event key(SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// Only the event code is filled in. For a size change data1 and data2 stay 0, so the new size has
// to be asked of the window itself.
SDL_Event windowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

class SdlWindowBackendTest : public ::testing::Test {
 protected:
  // The order matters: the window is opened, launch() lets the application set the design size,
  // and only then is the scene run on it. Fitting to the display is off because the expected
  // points are worked out from exactly the size asked for.
  void open(int w = 639, int h = 852) {
    SdlWindowOptions options;
    options.width = w;
    options.height = h;
    options.fitToDisplay = false;
    backend_ = std::make_unique<SdlWindowBackend>(h_.engine(), app_, options);
    ASSERT_TRUE(backend_->open());
    ASSERT_TRUE(backend_->launch());
    auto scene = Scene::create();
    recorder_ = std::make_shared<Recorder>();
    scene->addChild(recorder_);
    h_.runScene(scene);
    // One frame passes before a test sends anything, so that the recorder has entered and is
    // registered by then.
    h_.advanceFrames(1);
  }

  // Members are destroyed in reverse order, so the backend goes while the application and the
  // harness it was given still live. app_ also needs h_ to be built before it, because it takes
  // the director from it.
  GameHarness h_;
  CountingApplication app_{h_.director()};
  std::unique_ptr<SdlWindowBackend> backend_;
  std::shared_ptr<Recorder> recorder_;
};

::testing::AssertionResult at(const Recorder::Seen& s, char phase, int id, Vec2 p) {
  // Compares to within 0.01 units, because the scaling rarely gives round numbers: 319 window
  // points come to 425.33 units.
  if (s.phase == phase && s.id == id && std::abs(s.at.x - p.x) < 0.01f &&
      std::abs(s.at.y - p.y) < 0.01f) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << s.phase << " #" << s.id << " at (" << s.at.x << ", " << s.at.y << "), want " << phase
         << " #" << id << " at (" << p.x << ", " << p.y << ")";
}

}  // namespace

// 639 / 852 and 852 / 1136 are both 0.75, so at this window size the design area fills the window
// exactly and the design width comes out as the 852 asked for. The output size is read after a
// frame has been drawn.
TEST_F(SdlWindowBackendTest, OpensAPortraitWindowAndLaunchesOnce) {
  open();
  EXPECT_EQ(app_.launches, 1);
  EXPECT_EQ(h_.director().getFrameSize(), Size(639, 852));
  EXPECT_EQ(h_.director().getWinSize(), Size(852, 1136));
  backend_->runFrame(1.0 / 60);
  EXPECT_EQ(backend_->renderer().outputWidth(), 639) << "drawn at the window's own size";
  EXPECT_EQ(backend_->renderer().outputHeight(), 852);
}

TEST_F(SdlWindowBackendTest, WindowPointsMapToDesignUnitsWithTheHeightFilled) {
  struct Case {
    int windowW, windowH;
    Vec2 point;
    Vec2 design;
  };
  // x is multiplied by 1136 / windowH, and y is scaled the same way and then taken from 1136. For
  // the middle of the 639 x 852 window that is 319.5 * 4 / 3 = 426 and 1136 - 568 = 568; at 1278 x
  // 1704 the factor is 2 / 3, and (639, 852) lands on the same point.
  const Case cases[] = {
      {639, 852, {0, 0}, {0, 1136}},
      {639, 852, {639, 852}, {852, 0}},
      {639, 852, {319.5f, 426}, {426, 568}},
      // A wider window shows more design width, never bars: 800 points are 1066.67 units.
      {800, 852, {800, 0}, {800 * 1136.0f / 852, 1136}},
      {800, 852, {400, 852}, {400 * 1136.0f / 852, 0}},
      // A window at twice the size maps the same design point.
      {1278, 1704, {639, 852}, {426, 568}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowW << "x" << c.windowH);
    // Assigning over the old pointer would build the new backend while the old one still held its
    // window, so the old one is dropped first.
    backend_.reset();
    open(c.windowW, c.windowH);
    const Vec2 d = backend_->windowPointToDesign(c.point.x, c.point.y);
    EXPECT_NEAR(d.x, c.design.x, 0.01);
    EXPECT_NEAR(d.y, c.design.y, 0.01);
  }
}

// The right button goes down before the left and comes up in the middle of its drag, to show that
// it neither starts a touch nor ends the one in progress. Three entries are left out of seven
// events.
TEST_F(SdlWindowBackendTest, TheLeftMouseButtonIsTouchZero) {
  open();
  backend_->handleEvent(mouseMotion(10, 10));  // no button held: nothing
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 3, 426, SDL_BUTTON_RIGHT));
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 852));
  backend_->handleEvent(mouseMotion(319, 426));
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 3, 426, SDL_BUTTON_RIGHT));
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 639, 0));
  backend_->handleEvent(mouseMotion(20, 20));  // released: nothing
  const auto& seen = recorder_->seen;
  ASSERT_EQ(seen.size(), 3u);
  // Design units per window point. The press at (0, 852) is the bottom left corner, hence (0, 0),
  // and the release at (639, 0) is the top right. The move is at half the window's height, so its
  // y is 568 measured from either end.
  const float k = 1136.0f / 852;
  EXPECT_TRUE(at(seen[0], 'b', 0, {0, 0}));
  EXPECT_TRUE(at(seen[1], 'm', 0, {319 * k, 426 * k}));
  EXPECT_TRUE(at(seen[2], 'e', 0, {852, 1136}));
}

// The two fingers overlap, and the first is lifted while the second stays down, so each has to
// keep its own id throughout. SDL's 77 and 78 need not be passed on: the ids only have to differ
// from each other, and the first from the mouse's 0. The point (0.25, 0.75) gives 0.25 * 852 = 213
// and 1136 - 0.75 * 1136 = 284.
TEST_F(SdlWindowBackendTest, FingersAreTouchesOfTheirOwn) {
  open();
  backend_->handleEvent(finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f));
  backend_->handleEvent(finger(SDL_FINGERDOWN, 78, 0.25f, 0.75f));
  backend_->handleEvent(finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f));
  backend_->handleEvent(finger(SDL_FINGERUP, 77, 0.5f, 0.25f));
  backend_->handleEvent(finger(SDL_FINGERUP, 78, 0.25f, 0.75f));
  backend_->handleEvent(finger(SDL_FINGERMOTION, 77, 0.1f, 0.1f));  // lifted: nothing
  const auto& seen = recorder_->seen;
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(at(seen[0], 'b', seen[0].id, {426, 568}));
  EXPECT_NE(seen[0].id, 0);
  EXPECT_NE(seen[1].id, seen[0].id);
  EXPECT_TRUE(at(seen[1], 'b', seen[1].id, {213, 284}));
  EXPECT_TRUE(at(seen[2], 'm', seen[0].id, {426, 852}));
  EXPECT_TRUE(at(seen[3], 'e', seen[0].id, {426, 852}));
  EXPECT_TRUE(at(seen[4], 'e', seen[1].id, {213, 284}));
}

// Of the four key presses two count: the repeat of a held Escape must not go back a second time,
// and the space bar is no back key.
TEST_F(SdlWindowBackendTest, EscapeAndTheAndroidBackKeyAreTheBackKey) {
  open();
  backend_->handleEvent(key(SDLK_ESCAPE));
  backend_->handleEvent(key(SDLK_ESCAPE, /*repeat=*/true));
  backend_->handleEvent(key(SDLK_AC_BACK));
  backend_->handleEvent(key(SDLK_SPACE));
  EXPECT_EQ(recorder_->backPresses, 2);
}

// One trip away may bring two window events, focus lost and minimised, and the return two more.
// Each hook must run once per trip, so the second event of a pair changes nothing.
TEST_F(SdlWindowBackendTest, FocusAndMinimisingDriveTheBackgroundAndForegroundHooks) {
  open();
  struct Step {
    Uint8 event;
    int backgrounds;
    int foregrounds;
  };
  // The numbers are totals after each event, not changes. The last two rows make a second trip
  // with one event each way, which shows that either kind of event is enough by itself and that
  // the pair need not match.
  const Step steps[] = {
      {SDL_WINDOWEVENT_FOCUS_LOST, 1, 0}, {SDL_WINDOWEVENT_MINIMIZED, 1, 0},
      {SDL_WINDOWEVENT_RESTORED, 1, 1},   {SDL_WINDOWEVENT_FOCUS_GAINED, 1, 1},
      {SDL_WINDOWEVENT_MINIMIZED, 2, 1},  {SDL_WINDOWEVENT_FOCUS_GAINED, 2, 2},
  };
  for (const Step& s : steps) {
    backend_->handleEvent(windowEvent(s.event));
    EXPECT_EQ(app_.backgrounds, s.backgrounds) << int(s.event);
    EXPECT_EQ(app_.foregrounds, s.foregrounds) << int(s.event);
  }
}

// Five frames asked for while away add nothing to the total, and the first one after the return
// adds exactly one, so the missed frames are not made up.
TEST_F(SdlWindowBackendTest, TheFrameLoopStandsStillInTheBackground) {
  open();
  auto mover = Node::create();
  h_.scene()->addChild(mover);
  mover->scheduleUpdate();
  const auto before = h_.director().getTotalFrames();
  backend_->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_TRUE(backend_->isInBackground());
  for (int i = 0; i < 5; ++i) backend_->runFrame(1.0 / 60);
  EXPECT_EQ(h_.director().getTotalFrames(), before);
  backend_->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  backend_->runFrame(1.0 / 60);
  EXPECT_EQ(h_.director().getTotalFrames(), before + 1);
}

// The cancel ends the touch at once, so the release that follows has nothing left to end, and a
// new press while away starts nothing. The scene sees a beginning and a cancel, with no end.
TEST_F(SdlWindowBackendTest, GoingToTheBackgroundCancelsATouchInProgress) {
  open();
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));
  backend_->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 100, 100));
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));  // ignored while away
  const auto& seen = recorder_->seen;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].phase, 'b');
  EXPECT_EQ(seen[1].phase, 'c');
}

TEST_F(SdlWindowBackendTest, ResizingAfterLaunchKeepsTheDesignAreaCentredInTheWindow) {
  open();
  SDL_SetWindowSize(backend_->window(), 852, 852);
  // Handed over directly, so the checks below do not depend on when SDL delivers its own event for
  // the resize.
  backend_->handleEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED));
  EXPECT_EQ(h_.director().getFrameSize(), Size(852, 852));
  EXPECT_EQ(h_.director().getWinSize(), Size(852, 1136)) << "the scenes were laid out for it";
  // The 852 x 1136 design still fits the window's height at 639 points wide, which leaves (852 -
  // 639) / 2 = 106.5 points on each side. The area's right edge is therefore at 106.5 + 639 =
  // 745.5.
  EXPECT_EQ(h_.director().getViewport(), Rect(106.5f, 0, 639, 852));
  backend_->runFrame(1.0 / 60);
  EXPECT_EQ(backend_->renderer().outputWidth(), 852);
  // The mouse maps through the same fit: the area's corners are the design's corners.
  const Vec2 topLeft = backend_->windowPointToDesign(106.5f, 0);
  EXPECT_NEAR(topLeft.x, 0, 0.01);
  EXPECT_NEAR(topLeft.y, 1136, 0.01);
  const Vec2 bottomRight = backend_->windowPointToDesign(745.5f, 852);
  EXPECT_NEAR(bottomRight.x, 852, 0.01);
  EXPECT_NEAR(bottomRight.y, 0, 0.01);
}

TEST_F(SdlWindowBackendTest, EventsFromTheQueueArriveAndQuitEndsTheRun) {
  open();
  SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, 0, 852);
  SDL_Event up = mouseButton(SDL_MOUSEBUTTONUP, 0, 852);
  SDL_PushEvent(&down);
  SDL_PushEvent(&up);
  // run returns the number of frames it ran. Both events were queued beforehand, so two frames are
  // enough for the whole click to arrive.
  EXPECT_EQ(backend_->run(2), 2u);
  ASSERT_EQ(recorder_->seen.size(), 2u);
  EXPECT_TRUE(at(recorder_->seen[1], 'e', 0, {0, 0}));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  // The quit is read before the first frame, hence 0 frames. The limit of 100 makes the test fail
  // instead of running on if the quit were missed.
  EXPECT_EQ(backend_->run(100), 0u);
  EXPECT_TRUE(backend_->isQuitRequested());
}

// Saving comes after run has returned, so the renderer must still be able to give back its last
// frame. The save is judged by its result, and the colour by one pixel of what readFrame returns,
// where w is needed to find the pixel's row.
TEST_F(SdlWindowBackendTest, TheLastFrameDrawnCanBeSaved) {
  open();
  h_.scene()->addChild(LayerColor::create({10, 200, 30, 255}), -1);
  EXPECT_EQ(backend_->run(3), 3u);
  media_testing::ScratchFolder out;
  ASSERT_TRUE(backend_->renderer().saveFrame(out / "shot.png"));
  std::vector<std::uint8_t> rgba;
  int w = 0, hh = 0;
  ASSERT_TRUE(backend_->renderer().readFrame(rgba, w, hh));
  EXPECT_EQ(media_testing::pixelAt(rgba, w, 5, 5), (Color4B{10, 200, 30, 255}));
}

// A filter that returns true keeps input from the scene. It is offered the window's focus event as
// well, but its answer does not count there, so the background hook still runs.
TEST_F(SdlWindowBackendTest, AnEventFilterTakesInputButNeverTheWindowsOwnEvents) {
  open();
  // The filter holds this by reference, and the one set further down replaces it before the vector
  // goes out of scope.
  std::vector<Uint32> offered;
  backend_->setEventFilter([&](const SDL_Event& e) {
    offered.push_back(e.type);
    return true;  // wants everything
  });
  backend_->handleEvent(key(SDLK_ESCAPE));
  backend_->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
  backend_->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_EQ(offered.size(), 3u);
  EXPECT_EQ(recorder_->backPresses, 0);
  EXPECT_TRUE(recorder_->seen.empty());
  EXPECT_EQ(app_.backgrounds, 1);

  backend_->setEventFilter([](const SDL_Event&) { return false; });
  // The window comes back to the foreground before the key is tried again, so that a single back
  // press shows the new filter letting input through.
  backend_->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  backend_->handleEvent(key(SDLK_ESCAPE));
  EXPECT_EQ(recorder_->backPresses, 1);
}

// The name LLVM alone must not decide it: the Radeon driver mentions LLVM 15.0.6 as llvmpipe does,
// yet draws on the GPU.
TEST(RendererChoice, OpenGlDriversThatDrawOnTheCpuAreKnownByTheirRendererString) {
  const struct {
    const char* renderer;
    bool cpu;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"Google SwiftShader", true},
      {"Microsoft Basic Render Driver", true},
      {"GDI Generic", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1070/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSoftwareGlRenderer(c.renderer), c.cpu) << c.renderer;
}

TEST(RendererChoice, AGpuIsKnownByItsDeviceNode) {
  const auto root =
      std::filesystem::temp_directory_path() / ("lumetide-dev-" + std::to_string(::getpid()));
  // A dri folder without a card or render node in it is not enough, and neither are the ordinary
  // devices null and tty0.
  const struct {
    std::vector<const char*> nodes;
    bool gpu;
  } cases[] = {
      {{}, false},           {{"null", "tty0", "dri/by-path"}, false},
      {{"dri/card0"}, true}, {{"dri/renderD128"}, true},
      {{"nvidia0"}, true},   {{"nvidiactl"}, true},
      {{"dxg"}, true},
  };
  for (const auto& c : cases) {
    // Starts each case from an empty folder, or a node left by the case before would answer for
    // this one.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::string named;
    for (const char* node : c.nodes) {
      // A name such as dri/card0 lies one folder down, and opening a file for writing does not
      // create its folder.
      std::filesystem::create_directories((root / node).parent_path());
      std::ofstream(root / node).put('\0');
      named += std::string(node) + " ";
    }
    EXPECT_EQ(hasGpuDevice(root), c.gpu) << named;
  }
  // With the folder gone the answer turns to true, whereas an empty folder that exists gives
  // false, as in the first case.
  std::filesystem::remove_all(root);
  // Nowhere to look: the OpenGL driver is asked.
  EXPECT_TRUE(hasGpuDevice(root));
}

// Builds the backend itself because open() leaves the renderer choice at its default. launch() is
// not needed: the renderer is already settled once the window is open.
TEST_F(SdlWindowBackendTest, TheSoftwareRendererCanBeChosenByHand) {
  SdlWindowOptions options;
  options.fitToDisplay = false;
  options.renderer = RendererChoice::Software;
  backend_ = std::make_unique<SdlWindowBackend>(h_.engine(), app_, options);
  ASSERT_TRUE(backend_->open());
  EXPECT_TRUE(backend_->isSoftwareRenderer());
  EXPECT_TRUE(backend_->glRendererName().empty());  // no OpenGL was tried
}
