// The game shell's own work, with a small application of the test's in place of the game: what
// it installs and gives back, frames and their steps, touches in surface pixels, pause and
// resume. The real game through it is run by the phone's and the desktop's tests.
#include "hosts/shell/GameShell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/MessageBox.h"
#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/nodes/Scene.h"
#include "engine/render/RenderQueue.h"
#include "engine/storage/UserSettings.h"
#include "engine/touch/Touch.h"

namespace {

// The distance between these two does not fit in a signed 64-bit integer, so a plain subtraction
// of frame times would overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr double kInterval = 1.0 / 60.0;

// Frame times are nanoseconds and steps are seconds. A difference close to the interval becomes
// exactly the interval: 16,000,000 ns is 0.67 ms short and snaps, while 18,000,000 ns is 1.33 ms
// over and stays 0.018. Longer gaps stop at kLongestStep, and a clock that stands still or runs
// backwards gives zero, never a negative step.
TEST(GameShellFrameStep, StepsFromTheHostsFrameTimes) {
  struct Case {
    std::int64_t previous;
    std::int64_t now;
    double step;
    const char* what;
  };
  const Case cases[] = {
      {0, 16'666'667, kInterval, "a display frame is one interval"},
      {0, 16'000'000, kInterval, "jitter under a millisecond is one interval"},
      {0, 18'000'000, 0.018, "a late frame keeps its length"},
      {0, 8'000'000, 0.008, "a fast display's frame keeps its length"},
      {0, 5'000'000'000, shell::GameShell::kLongestStep, "a stall is cut"},
      {1'000, 1'000, 0.0, "the same time again is no step"},
      {2'000'000'000, 1'000'000'000, 0.0, "a clock that went back is no step"},
      {kMin, kMax, shell::GameShell::kLongestStep, "from one end of the clock to the other"},
      {kMax, kMin, 0.0, "from the top of the clock to its bottom"},
      {-16'666'667, 0, kInterval, "negative times"},
  };
  for (const Case& c : cases) {
    // The comparison allows only a few units in the last place, so 16,666,667 ns passes only if it
    // was snapped to the interval; as 0.016666667 s it would differ by a third of a nanosecond.
    EXPECT_DOUBLE_EQ(shell::GameShell::frameStep(c.previous, c.now, kInterval), c.step) << c.what;
  }
}

TEST(GameShellServer, TakesSchemeAndAuthorityOnly) {
  // A null second entry means the URL must be refused. Trailing slashes are dropped, even two of
  // them, but a path, a query, a space, an empty authority or a scheme other than http and https
  // leaves no base URL.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8610", "http://127.0.0.1:8610"},
      {"https://coins.example.com/", "https://coins.example.com"},
      {"http://[::1]:8610//", "http://[::1]:8610"},
      {"ftp://127.0.0.1", nullptr},
      {"http://", nullptr},
      {"http:///", nullptr},
      {"http://host/path", nullptr},
      {"http://host?x=1", nullptr},
      {"http://us er@host", nullptr},
      {"127.0.0.1:8610", nullptr},
      {"", nullptr},
  };
  for (const auto& [url, want] : cases) {
    const auto got = shell::coinServerBaseUrl(url);
    if (want) {
      EXPECT_EQ(got, std::optional<std::string>(want)) << url;
    } else {
      // Prints what was wrongly accepted beside the URL that was given.
      EXPECT_FALSE(got) << url << " -> " << got.value_or("");
    }
  }
}

// What reaches the game: touches (design units) and the back key, and the application's hooks.
struct Seen {
  std::vector<std::string> events;
};

// Writes each touch and back key as one line of text into the shared Seen, so that a test can
// compare the whole order of events with a single list. It keeps only a reference, so the Seen
// must outlive the scene.
class TouchRecorder : public engine::Node {
 public:
  explicit TouchRecorder(Seen& seen) : seen_(seen) {}
  void onEnter() override {
    engine::Node::onEnter();
    registerTouchHandler(0, true);
    setBackKeyEnabled(true);
  }
  bool onTouchBegan(const engine::Touch& touch) override {
    note("began", touch);
    return true;
  }
  void onTouchMoved(const engine::Touch& touch) override { note("moved", touch); }
  void onTouchEnded(const engine::Touch& touch) override { note("ended", touch); }
  void onTouchCancelled(const engine::Touch& touch) override { note("cancelled", touch); }
  void onBackKey() override { seen_.events.push_back("back"); }

 private:
  void note(const char* what, const engine::Touch& touch) {
    // The casts drop the fraction, which is why a touch at 319.5 design units reads as 319.
    seen_.events.push_back(std::string(what) + " " + std::to_string(touch.id) + " " +
                           std::to_string(static_cast<int>(touch.location.x)) + "," +
                           std::to_string(static_cast<int>(touch.location.y)));
  }
  Seen& seen_;
};

// Builds a running scene with a recorder in it and then returns the launch result the test chose.
// A refused launch therefore still leaves a design size and a scene behind. The destructor writes
// to Seen too, so that must outlive the shell that owns the application.
class TestApplication : public engine::Application {
 public:
  TestApplication(Seen& seen, bool launches) : seen_(seen), launches_(launches) {}
  bool applicationDidFinishLaunching() override {
    seen_.events.push_back("launch");
    auto& director = engine::Engine::current().director();
    director.setDesignResolutionSize(640, 1136, engine::ResolutionPolicy::FixedHeight);
    director.setAnimationInterval(kInterval);
    auto scene = engine::Scene::create();
    scene->addChild(std::make_shared<TouchRecorder>(seen_));
    director.runWithScene(scene);
    return launches_;
  }
  void applicationDidEnterBackground() override { seen_.events.push_back("background"); }
  void applicationWillEnterForeground() override { seen_.events.push_back("foreground"); }
  ~TestApplication() override { seen_.events.push_back("destroyed"); }

 private:
  Seen& seen_;
  bool launches_;
};

// Keeps the transform of each drawn frame; the number of entries is the number of frames drawn.
class CountingRenderer : public shell::FrameRenderer {
 public:
  void drawFrame(const engine::RenderQueue&, const engine::FrameTransform& transform,
                 engine::Color3B) override {
    frames.push_back(transform);
  }
  std::vector<engine::FrameTransform> frames;
};

class KeptMessageBox : public engine::MessageBox {
 public:
  void showMessageBox(std::string_view message, std::string_view) override {
    // Copies the text, since the string_view may not outlive the call.
    shown.emplace_back(message);
  }
  std::vector<std::string> shown;
};

// Holds everything the shell is given by pointer or reference. Declare it before the GameShell, as
// each test does, so that the shell and its application go first.
struct ShellRun {
  Seen seen;
  CountingRenderer renderer;
  KeptMessageBox box;
  // Not owned: it points into the engine handed to the shell, and is null until the shell asks for
  // its audio.
  engine::RecordingAudioEngine* audio = nullptr;
  std::filesystem::path saves;

  explicit ShellRun(const char* name) {
    saves = std::filesystem::path(::testing::TempDir()) / ("game-shell-" + std::string(name));
    // Leftovers of an earlier run would otherwise be read as a saved game.
    std::filesystem::remove_all(saves);
  }
  ~ShellRun() {
    // The installed settings are taken out before the folder is deleted.
    engine::installUserSettings(nullptr);
    std::filesystem::remove_all(saves);
  }

  // Both factories capture this ShellRun's address, so it must stay where it is while the shell
  // can call them. With `launches` false the application refuses to start.
  shell::ShellSetup setup(bool launches = true) {
    shell::ShellSetup s;
    s.dataRoot = saves / "content";
    s.saveFolder = saves;
    s.audio = [this](const engine::ResourcePaths&) {
      auto made = std::make_unique<engine::RecordingAudioEngine>(false);
      // The raw pointer is taken before ownership passes to the caller.
      audio = made.get();
      return made;
    };
    s.messageBox = &box;
    s.renderer = &renderer;
    s.makeApplication = [this, launches](shell::GameShell&) {
      return std::make_unique<TestApplication>(seen, launches);
    };
    return s;
  }
};

TEST(GameShell, InstallsWhatItIsGivenForTheGamesLifeAndGivesItBack) {
  ShellRun run("installs");
  // The globals as they were before the shell, to compare with after its scope has ended.
  engine::AudioEngine* audioBefore = &engine::AudioEngine::shared();
  engine::MessageBox* boxBefore = engine::installedMessageBox();
  {
    shell::GameShell game(run.setup());
    ASSERT_TRUE(game.start(1080, 1920));
    EXPECT_TRUE(game.isStarted());
    EXPECT_EQ(&engine::AudioEngine::shared(), run.audio);
    EXPECT_EQ(game.audio(), run.audio);
    EXPECT_EQ(engine::installedMessageBox(), &run.box);
    engine::messageBox("hello", "title");
    EXPECT_EQ(run.box.shown, std::vector<std::string>{"hello"});
    // The saved game's store lives in the save folder.
    engine::userSettings().setInt("shell-test", 7);
    EXPECT_FALSE(std::filesystem::is_empty(run.saves));
    EXPECT_EQ(run.seen.events, std::vector<std::string>{"launch"});
  }
  // The application was destroyed with the shell, and nothing was recorded after it.
  EXPECT_EQ(run.seen.events.back(), "destroyed");
  EXPECT_EQ(&engine::AudioEngine::shared(), audioBefore);
  EXPECT_EQ(engine::installedMessageBox(), boxBefore);
}

TEST(GameShell, DrawsEachFrameAtTheSurfacesSizeAndFollowsItsChanges) {
  ShellRun run("frames");
  shell::GameShell game(run.setup());
  ASSERT_TRUE(game.start(1080, 1920));
  // The first two frames are the whole range of the clock apart, and both must still be drawn. The
  // third passes its step directly.
  game.frameAt(kMin);
  game.frameAt(kMax);
  game.frame(kInterval);
  // Changing the size draws nothing by itself: four frame calls give four transforms, and only the
  // last has the new size.
  game.surfaceSize(1920, 1080);
  game.frame(kInterval);
  ASSERT_EQ(run.renderer.frames.size(), 4u);
  const engine::FrameTransform& tall = run.renderer.frames[0];
  EXPECT_EQ(tall.outputWidth, 1080);
  EXPECT_EQ(tall.outputHeight, 1920);
  EXPECT_FLOAT_EQ(tall.designHeight, 1136);
  EXPECT_FLOAT_EQ(tall.scale, 1920.0f / 1136.0f);
  const engine::FrameTransform& wide = run.renderer.frames[3];
  EXPECT_EQ(wide.outputWidth, 1920);
  EXPECT_EQ(wide.outputHeight, 1080);
  // The design height stays 1136 whatever the surface's shape, so the scale follows the height
  // alone: about 1.69 for 1920 and 0.95 for 1080.
  EXPECT_FLOAT_EQ(wide.scale, 1080.0f / 1136.0f);
}

TEST(GameShell, TouchesArriveInDesignUnitsAndOnlyCancellationsWhilePaused) {
  ShellRun run("touches");
  shell::GameShell game(run.setup());
  ASSERT_TRUE(game.start(1080, 1920));
  game.frame(kInterval);
  // The surface's top left is the design area's top left; its y grows downwards.
  game.touchBegan(3, 540, 960);
  // The scale is 1920 / 1136, so x 1080 becomes 639 and the surface's y 0 becomes the design's
  // top, 1136. The touch before it, at 540,960, lands on 319.5,568.
  game.touchMoved(3, 1080, 0);
  game.touchEnded(3, 1080, 0);
  game.backKeyPressed();
  // This finger is still down when the pause comes, so the game must hear it cancelled, and before
  // it hears of the background.
  game.touchBegan(4, 0, 1920);
  game.pause();
  // A repeated pause, like the repeated resume below, must not reach the application a second
  // time.
  game.pause();
  // Nothing from here to the resume may be recorded, including the end of touch 4, which the game
  // already knows as cancelled.
  game.touchBegan(5, 10, 10);
  game.touchMoved(4, 10, 10);
  game.touchEnded(4, 10, 10);
  game.backKeyPressed();
  game.resume();
  game.resume();
  game.touchBegan(6, 0, 0);
  const std::vector<std::string> want = {
      "launch",      "began 3 319,568", "moved 3 639,1136", "ended 3 639,1136", "back",
      "began 4 0,0", "cancelled 4 0,0", "background",       "foreground",       "began 6 0,1136",
  };
  EXPECT_EQ(run.seen.events, want);
}

TEST(GameShell, AGameThatCannotStartStillClearsItsSurface) {
  ShellRun run("refused");
  shell::GameShell game(run.setup(false));
  EXPECT_FALSE(game.start(1080, 1920));
  EXPECT_FALSE(game.isStarted());
  // A refused start still draws when asked for a frame, so the surface does not keep undefined
  // contents.
  game.frameAt(0);
  EXPECT_EQ(run.renderer.frames.size(), 1u);
}

}  // namespace
