/*
 * Runs one table of music scripts against the recording engine and the SDL_mixer engine, with and
 * without a device, so that the backends must agree on whether music is playing. The remaining
 * tests cover effect ids, the shared engine and its scoped replacement, volume limits, and what
 * happens when a file or the device is missing. The fixture lays out a scratch data folder with
 * two WAV files and a search path to them. Some tests change environment variables or redirect
 * stderr, which belong to the whole process, so they must not run side by side in one.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/AudioEngine.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/media/SdlMixerAudioEngine.h"
#include "tests/engine/media/MediaTestSupport.h"

using namespace engine;
using namespace media_testing;
using Kind = RecordingAudioEngine::Event::Kind;

namespace {

// The music channel's rules, one script per case; every backend must agree on them.
struct MusicCase {
  const char* what;
  // Steps take the base interface, so one script runs on any backend. An empty list checks the
  // state right after construction.
  std::vector<std::function<void(AudioEngine&)>> steps;
  bool playingAfter;
};

std::vector<MusicCase> musicCases(const std::string& track) {
  // The track is captured by value: the steps are returned and run later, when the string behind
  // the reference may be gone.
  auto play = [track](AudioEngine& a) { a.playBackgroundMusic(track, true); };
  auto pause = [](AudioEngine& a) { a.pauseBackgroundMusic(); };
  auto resume = [](AudioEngine& a) { a.resumeBackgroundMusic(); };
  auto stop = [](AudioEngine& a) { a.stopBackgroundMusic(); };
  // Two cases pin down what is easily got wrong: resume after stop must not start the track again,
  // and pause is a state rather than a count, so two pauses need only one resume.
  return {
      {"nothing yet", {}, false},
      {"play", {play}, true},
      {"pause", {play, pause}, false},
      {"pause then resume", {play, pause, resume}, true},
      {"stop", {play, stop}, false},
      {"resume after stop does not restart", {play, stop, resume}, false},
      {"play after stop", {play, stop, play}, true},
      {"resume while playing", {play, resume}, true},
      {"pause twice, resume once", {play, pause, pause, resume}, true},
      {"pause when stopped", {pause, resume}, false},
  };
}

TEST(RecordingAudioEngine, MusicFollowsTheChannelRules) {
  for (const MusicCase& c : musicCases("Sounds/bgm/stage1.mp3")) {
    SCOPED_TRACE(c.what);
    RecordingAudioEngine audio;
    for (const auto& step : c.steps) step(audio);
    EXPECT_EQ(audio.isBackgroundMusicPlaying(), c.playingAfter);
  }
}

TEST(RecordingAudioEngine, RecordsWhatWasPlayedWithTheTrackStayingLoaded) {
  RecordingAudioEngine audio;
  // The loop argument is left out here, and the recorded true shows that music loops by default.
  audio.playBackgroundMusic("Sounds/bgm/title.mp3");
  audio.pauseBackgroundMusic();
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Paused);
  audio.stopBackgroundMusic();
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Stopped);
  EXPECT_EQ(audio.musicFile(), "Sounds/bgm/title.mp3");
  EXPECT_TRUE(audio.isMusicLooping());
  // Stopping keeps the file name and loop flag in the engine, while the pause and stop events
  // themselves carry an empty name.
  const std::vector<RecordingAudioEngine::Event> want = {
      {Kind::PlayMusic, "Sounds/bgm/title.mp3", true, 0},
      {Kind::PauseMusic, "", false, 0},
      {Kind::StopMusic, "", false, 0},
  };
  EXPECT_EQ(audio.events(), want);
}

TEST(RecordingAudioEngine, EffectsOverlapWithTheirOwnIds) {
  RecordingAudioEngine audio;
  // The same file is played twice without a stop in between, so the ids must tell the two
  // instances apart. 0 is kept for an effect that did not start.
  const unsigned first = audio.playEffect("Sounds/se/btn.mp3");
  const unsigned second = audio.playEffect("Sounds/se/btn.mp3");
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(audio.effectsPlayed(),
            (std::vector<std::string>{"Sounds/se/btn.mp3", "Sounds/se/btn.mp3"}));
  audio.clearEvents();
  EXPECT_TRUE(audio.events().empty());
}

TEST(AudioEngineShared, IsSilentUntilOneIsInstalledAndScopesRestoreThePrevious) {
  AudioEngine& fallback = AudioEngine::shared();
  // The default engine is shared with other tests in this process, so its music is stopped first
  // to begin from a known state.
  fallback.stopBackgroundMusic();
  RecordingAudioEngine outer;
  {
    // The scope installs outer for as long as it lives. The engine is declared before its scope,
    // so it is destroyed only after the scope has put the previous one back.
    ScopedAudioEngine useOuter(outer);
    EXPECT_EQ(&AudioEngine::shared(), &outer);
    RecordingAudioEngine inner;
    {
      ScopedAudioEngine useInner(inner);
      AudioEngine::shared().playEffect("Sounds/se/btn.mp3");
      // The effect reaches the innermost engine only; the last check of this test finds outer
      // without a single event.
      EXPECT_EQ(inner.effectsPlayed().size(), 1u);
    }
    EXPECT_EQ(&AudioEngine::shared(), &outer);
  }
  EXPECT_EQ(&AudioEngine::shared(), &fallback);
  // The silent default still keeps the state the game asks about.
  fallback.playBackgroundMusic("Sounds/bgm/x.mp3");
  EXPECT_TRUE(fallback.isBackgroundMusicPlaying());
  fallback.stopBackgroundMusic();
  EXPECT_TRUE(outer.events().empty());
}

class SdlMixerAudioEngineTest : public ::testing::Test {
 protected:
  SdlMixerAudioEngineTest() : paths_(data_.path()) {
    // With Images as search path, the name Sounds/bgm/loop.wav is found at
    // Images/Sounds/bgm/loop.wav under the scratch folder.
    paths_.setSearchPaths({"Images"});
    std::filesystem::create_directories(data_ / "Images/Sounds/bgm");
    std::filesystem::create_directories(data_ / "Images/Sounds/se");
    writeWav(data_ / "Images/Sounds/bgm/loop.wav", 0.5);
    writeWav(data_ / "Images/Sounds/se/btn.wav", 0.3);
  }
  // Has to stay declared before paths_, which is initialised from its path; in the reverse order
  // paths_ would read a folder not yet constructed.
  ScratchFolder data_;
  ResourcePaths paths_;
};

TEST_F(SdlMixerAudioEngineTest, MusicFollowsTheChannelRulesOnADevice) {
  for (const MusicCase& c : musicCases("Sounds/bgm/loop.wav")) {
    SCOPED_TRACE(c.what);
    SdlMixerAudioEngine audio(paths_);
    // An ASSERT and not an EXPECT: without a device the scripts below would merely repeat the
    // silent test.
    ASSERT_TRUE(audio.hasDevice()) << "the dummy audio driver should open";
    for (const auto& step : c.steps) step(audio);
    EXPECT_EQ(audio.isBackgroundMusicPlaying(), c.playingAfter);
  }
}

TEST_F(SdlMixerAudioEngineTest, MusicFollowsTheChannelRulesWithoutADevice) {
  for (const MusicCase& c : musicCases("Sounds/bgm/loop.wav")) {
    SCOPED_TRACE(c.what);
    // Without a device nothing is heard, yet the engine has to keep the same playing, paused and
    // stopped state, because callers ask for it.
    SdlMixerAudioEngine audio(paths_, /*openDevice=*/false);
    EXPECT_FALSE(audio.hasDevice());
    for (const auto& step : c.steps) step(audio);
    EXPECT_EQ(audio.isBackgroundMusicPlaying(), c.playingAfter);
  }
}

// SDL_mixer and its codecs are no part of a silent run's start: only a device loads them.
bool mixerLoaded() {
  // RTLD_NOLOAD returns a handle only if the library is already in the process and does not load
  // it. A successful call still adds a reference, which dlclose gives back; otherwise asking would
  // itself pin the library.
  void* handle = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}
// Before any test: whether the program was linked with the mixer, which a test that ran
// earlier in the same process cannot make true.
const bool kMixerLoadedAtStart = mixerLoaded();

TEST_F(SdlMixerAudioEngineTest, OnlyAnOpenedDeviceLoadsTheMixer) {
  EXPECT_FALSE(kMixerLoadedAtStart);
  // An earlier test in this process may have opened a device and left the mixer loaded. The silent
  // check could prove nothing then, so it is skipped.
  if (!mixerLoaded()) {
    {
      SdlMixerAudioEngine silent(paths_, /*openDevice=*/false);
      // Music and an effect are both played, because loading could also be put off until the first
      // sound.
      silent.playBackgroundMusic("Sounds/bgm/loop.wav", true);
      silent.playEffect("Sounds/se/btn.wav");
    }
    EXPECT_FALSE(mixerLoaded());
  }
  SdlMixerAudioEngine audio(paths_);
  ASSERT_TRUE(audio.hasDevice()) << "the dummy audio driver should open";
  EXPECT_TRUE(mixerLoaded());
  audio.playBackgroundMusic("Sounds/bgm/loop.wav", true);
  EXPECT_TRUE(audio.isBackgroundMusicPlaying());
}

TEST_F(SdlMixerAudioEngineTest, EffectsOverlapBeyondTheFirstChannels) {
  SdlMixerAudioEngine audio(paths_);
  ASSERT_TRUE(audio.hasDevice());
  std::vector<unsigned> ids;
  // Four more than the first set of channels, in quick succession, so the engine has to find room
  // beyond them. An id of 0, or one given twice, would mean that an effect was lost.
  for (int i = 0; i < SdlMixerAudioEngine::kFirstChannels + 4; ++i) {
    ids.push_back(audio.playEffect("Sounds/se/btn.wav"));
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(ids[i], 0u) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  audio.stopEffect(ids.front());
  // Only the first instance has been stopped by now, so the engine must cope with unloading a file
  // that may still be playing.
  audio.unloadEffect("Sounds/se/btn.wav");
  // Loading again after the unload works.
  EXPECT_NE(audio.playEffect("Sounds/se/btn.wav"), 0u);
  audio.stopAllEffects();
}

TEST_F(SdlMixerAudioEngineTest, MissingFilesAreLoggedAndPlayNothing) {
  SdlMixerAudioEngine audio(paths_);
  // Starts only after the engine is built, so the lines it holds come from the two failed plays.
  LogCapture log;
  EXPECT_EQ(audio.playEffect("Sounds/se/none.mp3"), 0u);
  audio.playBackgroundMusic("Sounds/bgm/none.mp3");
  EXPECT_FALSE(audio.isBackgroundMusicPlaying());
  EXPECT_TRUE(log.mentions("Sounds/se/none.mp3"));
  EXPECT_TRUE(log.mentions("Sounds/bgm/none.mp3"));
}

TEST_F(SdlMixerAudioEngineTest, NoAudioDeviceRunsSilentWithOneLogLine) {
  const char* saved = getenv("SDL_AUDIODRIVER");
  // Copied into a string at once, since the setenv below may invalidate the pointer that getenv
  // returned.
  const std::string restore = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    LogCapture log;
    SdlMixerAudioEngine audio(paths_);
    EXPECT_FALSE(audio.hasDevice());
    audio.playBackgroundMusic("Sounds/bgm/loop.wav");
    // A missing device is not a failed play: music counts as playing and the effect gets an id,
    // unlike with a missing file. The lost device is reported once, and the two plays add no line.
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    EXPECT_NE(audio.playEffect("Sounds/se/btn.wav"), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.mentions("running silent"));
  }
  setenv("SDL_AUDIODRIVER", restore.c_str(), 1);
}

// Reads what the process writes to stderr (fd 2) while `run` runs.
std::string stderrOf(const std::function<void()>& run) {
  ScratchFolder folder;
  const auto file = (folder.path() / "stderr.txt").string();
  // Text already buffered has to go to the real stderr before the switch, or it would end up in
  // the file.
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* sink = std::fopen(file.c_str(), "w");
  // The descriptor itself is redirected, so output from C libraries is caught along with that of
  // C++ streams.
  dup2(fileno(sink), 2);
  run();
  // Flushed before the descriptor is put back, so that late text from run still lands in the file.
  // The saved duplicate is closed after its use, as each call would otherwise leak one.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(sink);
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SdlMixerAudioEngineTest, AlsaWithoutASoundCardLeavesTheLogToTheGame) {
  const char* driver = getenv("SDL_AUDIODRIVER");
  const std::string restoreDriver = driver ? driver : "";
  // ALSA's default device on a card that is not there: what a machine without one meets.
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("ALSA_CARD", "lumetide-no-such-card", 1);
  LogCapture log;
  // Starts as true, so the check below can only pass if the engine was built and reported no
  // device.
  bool device = true;
  const std::string text = stderrOf([&] {
    // The engine is built and destroyed within the capture, so messages from both ends are seen.
    SdlMixerAudioEngine audio(paths_);
    device = audio.hasDevice();
  });
  unsetenv("ALSA_CARD");
  setenv("SDL_AUDIODRIVER", restoreDriver.c_str(), 1);
  EXPECT_FALSE(device);
  // ALSA lib is how that library begins its own error lines; the engine's single log line has to
  // stand in for them.
  EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.mentions("running silent"));
}

TEST_F(SdlMixerAudioEngineTest, VolumesAreHeldWithinZeroAndOne) {
  struct Case {
    float asked, held;
  };
  SdlMixerAudioEngine device(paths_);
  SdlMixerAudioEngine silent(paths_, /*openDevice=*/false);
  RecordingAudioEngine recording;
  // The list type is spelled out because three pointers to different classes give no common type
  // to deduce.
  for (AudioEngine* audio : std::initializer_list<AudioEngine*>{&device, &silent, &recording}) {
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);
    // NaN compares false with both limits, so a plain clamp would pass it through; it must become
    // 0. The 3.0 case before it leaves 1.0 behind, so that 0 cannot be left over from the -1.0
    // case.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{-1.0f, 0.0f}, Case{3.0f, 1.0f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
      audio->setBackgroundMusicVolume(c.asked);
      audio->setEffectsVolume(c.asked);
      EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), c.held);
      EXPECT_FLOAT_EQ(audio->getEffectsVolume(), c.held);
    }
  }
  // Effects loaded later and music started later play at the level set before.
  device.setEffectsVolume(0.25f);
  device.setBackgroundMusicVolume(0.25f);
  EXPECT_NE(device.playEffect("Sounds/se/btn.wav"), 0u);
  device.playBackgroundMusic("Sounds/bgm/loop.wav");
  // The loop above ended at volume 0, so 0.25 can only come from the call before the play, and
  // starting the music must not reset it.
  EXPECT_FLOAT_EQ(device.getBackgroundMusicVolume(), 0.25f);
  device.stopBackgroundMusic();
  device.stopAllEffects();
}

}  // namespace
