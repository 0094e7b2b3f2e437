// The windowed game beside bare SDL2 programs doing the same work (see kUsage below): the main
// screen's CPU per frame at two window sizes, the start-up to the first frame on fresh and kept
// X servers, and the headless start. Every figure is the median over rounds that interleave
// ours with its baseline, each run in a process of its own.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/text/FontLibrary.h"
#include "windowed.h"

namespace {

using bench::childBareFrames;
using bench::childFrames;
using bench::kWindowHeight;
using bench::kWindowWidth;
using bench::Run;
using bench::runUntil;
using bench::scratchFolder;
using bench::self;
using bench::writeFirstFrame;
using bench::XServer;

// About 16.67 ms, so the goal of 0.3 of the budget allows 5 ms of CPU a frame.
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// Sorts its own copy. Five frame rounds give the third smallest value, and the 23 start-ups of a
// full run give the twelfth; no values give 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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
  // The fields stand in the order the child prints them: renderer, CPU ms, wall ms, foods,
  // commands. The sscanf in main reads them in that order too.
  std::string renderer = "?";
  double cpu = -1;
  double wall = 0;
  int foods = 0;
  int commands = 0;
};

// The search starts before the last character, so a closing newline does not count as the break:
// "a\nb\n" gives "b\n". Output without an earlier newline is returned whole, and empty output
// stays empty.
std::string lastLine(const std::string& output) {
  const auto line = output.rfind('\n', output.size() > 1 ? output.size() - 2 : 0);
  return output.substr(line == std::string::npos ? 0 : line + 1);
}

}  // namespace

// Acts as parent or child. The parent starts this same executable again with a --child flag for
// each measured frame run, and takes the figures from the last line the child prints.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The child modes come before the Xvfb check and the environment set-up, as a child inherits its
  // display and drivers from the parent. The order is renderer, frames, width, height, frame file,
  // and must match the lists passed to runUntil below.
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
  // A machine without Xvfb ends with status 0, so a script running this does not take the skip for
  // a failure.
  if (system("command -v Xvfb >/dev/null") != 0) {
    std::printf("bench_windowed: no Xvfb; skipped\n");
    return 0;
  }
  // The environment set here passes to every process started below; the dummy driver spares them a
  // sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Declared outside the branch because its destructor stops the server: it has to live until main
  // returns.
  XServer frameServer;
  if (!std::getenv("DISPLAY")) {
    if (!frameServer.start()) {
      std::printf("bench_windowed: Xvfb did not start; skipped\n");
      return 0;
    }
    setenv("DISPLAY", frameServer.display.c_str(), 1);
  }
  // Makes SDL use X11, and so the server DISPLAY names, even on a desktop where it would pick
  // another driver.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const auto work = scratchFolder();
  std::error_code ec;

  // 1. CPU per frame of the main screen, at two window sizes.
  const int frames = quick ? 60 : 240;
  // Replaced by what the game reports, so the bare program, the start-ups included, draws with the
  // same kind of renderer.
  std::string rendererUsed = "software";
  // The second size is about one and a half times the first in each direction, so about 2.25 times
  // the pixels.
  for (const auto& [width, height] :
       {std::pair{kWindowWidth, kWindowHeight}, std::pair{958, 1278}}) {
    // The link between the two children: the game's child writes its last frame here and the bare
    // child reads it, so within a round the game has to run first.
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
      // A run that failed keeps ms at -1. Fewer than five fields means the child ended before its
      // result line; its output is then shown and the benchmark stops with status 1. The width of
      // 63 leaves room in name for the closing zero.
      if (run.ms < 0 || std::sscanf(lastLine(run.output).c_str(), "%63s %lf %lf %d %d", name,
                                    &f.cpu, &f.wall, &f.foods, &f.commands) != 5) {
        std::fprintf(stderr, "bench_windowed: the game's frames failed:\n%s\n", run.output.c_str());
        return 1;
      }
      f.renderer = name;
      last = f;
      // The game may name a particular renderer, while the bare program tells just software from
      // everything else.
      rendererUsed = f.renderer == "software" ? "software" : "gpu";
      game.push_back(f.cpu);
      const Run b = runUntil({self(), "--child-bare-frames", rendererUsed, std::to_string(frames),
                              std::to_string(width), std::to_string(height), framePath},
                             "");
      double cpu = 0;
      std::size_t commands = 0, pictures = 0;
      // The literal word bare must match too, so another last line is not read as a figure.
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
  // Has to run before the bare start-ups, which read this file.
  const int firstCommands = writeFirstFrame(firstFrame);
  const auto save = scratchFolder();
  // The save folder's path is element 5; the in-memory variant below replaces it by that index, so
  // an argument added before it moves the index.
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
  // Changes DISPLAY for this whole process, as the child inherits it, and leaves it changed
  // afterwards. The returned time ends at the marker line, so the program's exit is not part of
  // it.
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
  // One untimed start of each program on the kept server, so that neither pays for being its first
  // client.
  startOn(kept.display, game);
  startOn(kept.display, bare);
  // A start takes well under a tenth of a second and one preemption moves it by a fifth, so
  // start-ups take many more rounds than the frames above.
  for (int round = 0; round < 4 * rounds + 3; ++round) {
    for (const auto* command : {&game, &bare}) {
      // Made anew for each start and stopped by its destructor at the end of the pass, so the game
      // and the bare program do not share a server. A server that does not come up costs one
      // sample, which is why the number of starts is printed.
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
  // startOn left DISPLAY at one of the start-up servers. A pid above 0 means the frames' server
  // was started here and is still running.
  if (frameServer.pid > 0) setenv("DISPLAY", frameServer.display.c_str(), 1);

  // 3. The headless start.
  std::vector<std::string> headless = game;
  headless.push_back("--headless");
  // The same with the save in memory, where the start's durable commits cost no disk waits.
  const auto memorySave = std::filesystem::path("/dev/shm") / save.filename();
  // The overload with an error code reports a failure there instead of throwing.
  std::filesystem::create_directories(memorySave, ec);
  std::vector<std::string> headlessInMemory = headless;
  headlessInMemory[5] = memorySave.string();
  const std::vector<std::string> floor = {LUMETIDE_LIBRARY_FLOOR};
  // One untimed run of each, so that the first timed round does not pay for loading files from
  // disk.
  runUntil(headless, "");
  runUntil(headlessInMemory, "");
  runUntil(floor, "");
  std::vector<double> headlessMs, headlessInMemoryMs, floorMs;
  // The three kinds take turns, so a change in the machine's load falls on all of them. The empty
  // marker makes runUntil wait for the end of the process.
  for (int round = 0; round < 4 * rounds + 3; ++round) {
    headlessMs.push_back(runUntil(headless, "").ms);
    headlessInMemoryMs.push_back(runUntil(headlessInMemory, "").ms);
    floorMs.push_back(runUntil(floor, "").ms);
  }
  std::filesystem::remove_all(save, ec);
  std::filesystem::remove_all(memorySave, ec);
  // Setting the variable keeps the frame files, which --child-bare-frames can draw again; the save
  // folders are removed either way.
  if (!std::getenv("LUMETIDE_BENCH_KEEP")) std::filesystem::remove_all(work, ec);
  const double inMemory = median(headlessInMemoryMs);
  std::printf(
      "headless start to first frame, exit included: %.1f ms with the save in memory (goal <= "
      "50: %s); %.1f ms with it on %s, where the start's durable commits wait for the disk\n",
      inMemory, inMemory <= 50 ? "met" : "NOT met", median(headlessMs), save.parent_path().c_str());
  // The second figure is a difference of medians: 42 ms in memory and 12 ms for the libraries
  // leave 30 ms for the game.
  std::printf(
      "  a program that only loads the game's libraries runs %.1f ms, leaving %.1f ms for the "
      "game\n",
      median(floorMs), inMemory - median(floorMs));
  return 0;
}
