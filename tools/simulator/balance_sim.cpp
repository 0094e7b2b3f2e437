// The balance simulator: plays first lives of the real game, headless on the shipped content,
// with simulated players, and prints (and draws) how long the stages take and where the lives go.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Tables.h"
#include "engine/base/Log.h"
#include "engine/content/Plist.h"
#include "tools/simulator/Player.h"
#include "tools/simulator/Report.h"

#ifndef LUMETIDE_DATA_ROOT
// Used when the build does not set a path. Being relative, it is looked up from the folder the
// program is started in; --data-dir overrides it.
#define LUMETIDE_DATA_ROOT "data"
#endif

namespace {

using balance::LifeResult;

// The stages whose "Next" branches by the food eaten most, read from the shipped stage table.
std::vector<int> branchStages(const std::filesystem::path& dataRoot) {
  const engine::PlistValue table = engine::loadPlistFile(dataRoot / "Images/Lists/Storys.plist");
  std::vector<int> stages;
  for (int n = 1; n <= balance::kStages; ++n) {
    // A "Next" of 1 is the mark for branching by food. Going through the numbers in order keeps
    // the result ascending.
    if (Tables::intOf(Tables::stageRecord(table, n), "Next") == 1) stages.push_back(n);
  }
  return stages;
}

// Counted by the parent while it collects the children, over all models. One failed life is enough
// to make the program exit with 1.
int failedLives = 0;

struct Options {
  // Per model, not in total: 50 lives with the eight default models are 400 games.
  int lives = 50;
  std::uint64_t seed = 1;
  int jobs = 4;
  std::vector<balance::PlayerModel> models;
  std::string svg = "balance.svg";
  balance::SimSettings settings;
  bool checkBand = false;
  balance::Band band;
};

void usage() {
  std::cout
      << "usage: balance_sim [--lives N] [--seed S] [--jobs J] [--models a,b,...]\n"
         "                   [--svg FILE] [--data-dir DIR] [--fps F] [--max-minutes M]\n"
         "                   [--band [CENTRE:HALF]] [--start-stage STAGE] [--stop-past STAGE]\n"
         "models: diligent, sessions, charged, reborn, veteran, favour1, favour2, favour3 "
         "(default:\n"
         "        all)\n"
         "--band: also print every branch stage's shares beside the band (default 33:7, per\n"
         "        cent) and fail when one lies outside it\n"
         "--start-stage: begin each life at STAGE from a prepared save, as a first life comes\n"
         "        there (the stages before reached, the EXP-up charges used half an hour before\n"
         "        unless the player keeps them)\n"
         "--stop-past: end each life once it has gone past STAGE (quicker, when only the\n"
         "        branches up to it matter)\n";
}

bool parse(int argc, char** argv, Options& o) {
  std::string models = "diligent,sessions,charged,reborn,veteran,favour1,favour2,favour3";
  o.settings.dataRoot = LUMETIDE_DATA_ROOT;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves `i` on, so the loop does not read the value as an option. At the end of the line it
    // gives an empty text, which atoi turns into 0; a bare --lives is then refused by the check at
    // the end.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--lives")
      o.lives = std::atoi(value().c_str());
    else if (a == "--seed")
      o.seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--jobs")
      o.jobs = std::atoi(value().c_str());
    else if (a == "--models")
      models = value();
    else if (a == "--svg")
      o.svg = value();
    else if (a == "--data-dir")
      o.settings.dataRoot = value();
    else if (a == "--fps")
      o.settings.frameStep = 1.0 / std::atof(value().c_str());
    else if (a == "--max-minutes")
      o.settings.maxPlayMinutes = std::atoi(value().c_str());
    else if (a == "--start-stage")
      o.settings.startStage = std::atoi(value().c_str());
    else if (a == "--stop-past")
      o.settings.stopPastStage = std::atoi(value().c_str());
    else if (a == "--band") {
      o.checkBand = true;
      // The value is optional, so the next argument is taken only if it does not begin with a
      // dash. "33:7" sets the centre to 33 and the half width to 7; a bare --band keeps the
      // defaults of Band.
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        const std::string band = value();
        const auto colon = band.find(':');
        if (colon == std::string::npos) {
          usage();
          return false;
        }
        o.band.centre = std::atof(band.substr(0, colon).c_str());
        o.band.half = std::atof(band.substr(colon + 1).c_str());
      }
    } else {
      usage();
      return a == "--help";
    }
  }
  // Split only after all options are read, so the last --models given replaces the default list as
  // a whole.
  std::stringstream list(models);
  for (std::string name; std::getline(list, name, ',');) {
    balance::PlayerModel m;
    if (!balance::PlayerModel::parse(name, m)) {
      std::cerr << "unknown player model: " << name << "\n";
      return false;
    }
    o.models.push_back(m);
  }
  // playLives depends on these limits: with no jobs allowed it would start no child and then try
  // to collect one from an empty list.
  return o.lives > 0 && o.jobs > 0 && !o.models.empty() && o.settings.frameStep > 0;
}

// One life as a line of numbers, so lives can run in child processes.
std::string encode(const LifeResult& l) {
  // The order of the fields must match decode exactly. `started` is not written, because the child
  // reports it through its exit status. Doubles are written with six significant digits.
  std::ostringstream out;
  // An empty ending would vanish between the spaces and shift every later field by one, so a dash
  // stands in for it. The path is preceded by its length, as decode has to know how many stages to
  // read.
  out << l.ended << ' ' << (l.ending.empty() ? "-" : l.ending) << ' ' << l.path.size();
  for (int s : l.path) out << ' ' << s;
  for (double m : l.stageMinutes) out << ' ' << m;
  out << ' ' << l.firstEvolutionMinutes << ' ' << l.lifeMinutes << ' ' << l.calendarDays << ' '
      << l.expUps << ' ' << l.bites << ' ' << l.sessions;
  for (int e : l.stage2Eaten) out << ' ' << e;
  for (int e : l.stage6Eaten) out << ' ' << e;
  return out.str();
}

// Fails when a field is missing or is not a number. Text after the last field is ignored, which
// lets the child add its CPU time to the same line.
bool decode(const std::string& line, LifeResult& l) {
  std::istringstream in(line);
  std::size_t n = 0;
  in >> l.ended >> l.ending >> n;
  if (l.ending == "-") l.ending.clear();
  l.path.assign(n, 0);
  for (int& s : l.path) in >> s;
  for (double& m : l.stageMinutes) in >> m;
  in >> l.firstEvolutionMinutes >> l.lifeMinutes >> l.calendarDays >> l.expUps >> l.bites >>
      l.sessions;
  for (int& e : l.stage2Eaten) in >> e;
  for (int& e : l.stage6Eaten) in >> e;
  // A failed read leaves the stream in its failed state, so this one check covers all the reads
  // above.
  return static_cast<bool>(in);
}

// How fast the lives were played, on the path they really take: the real game headless, every
// save flushed durably into a folder on /dev/shm (see SimGame.cpp).
struct Speed {
  // Filled in by the parent from lives that reported properly, so time and minutes always belong
  // to the same lives.
  double cpuSeconds = 0;
  double playMinutes = 0;
  int lives = 0;
} speed;

// The lives of one model, `jobs` child processes at a time (the game is one per process).
std::vector<LifeResult> playLives(const balance::PlayerModel& model, const Options& o) {
  // Sized in advance, so each result goes to the place of its own index. A life whose child exits
  // with an error keeps the default values there.
  std::vector<LifeResult> lives(static_cast<std::size_t>(o.lives));
  struct Child {
    pid_t pid;
    int fd;
    std::size_t index;
  };
  std::vector<Child> running;
  std::size_t next = 0;
  // Collects one child: its text up to the end of the pipe, then its exit status. Reading comes
  // first, since a child blocked on a full pipe would never exit and waiting for it would hang.
  auto reap = [&](const Child& c) {
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(c.fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    // Three things must hold: a normal exit, status 0 (3 means the game did not start), and a
    // complete line. decode comes last, so it is not run on the text of a failed child.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !decode(text, lives[c.index])) {
      std::cerr << model.name << ": life " << c.index << " did not report\n";
      ++failedLives;
    } else {
      // The child's CPU seconds follow the life's fields.
      const auto space = text.rfind(' ');
      speed.cpuSeconds += std::atof(text.c_str() + (space == std::string::npos ? 0 : space + 1));
      speed.playMinutes += lives[c.index].lifeMinutes;
      ++speed.lives;
    }
  };
  // Fills the free places, then waits for the child started first, even if a later one is done
  // sooner. The later one's text stays in its pipe until its turn.
  while (next < lives.size() || !running.empty()) {
    while (next < lives.size() && static_cast<int>(running.size()) < o.jobs) {
      int fds[2];
      if (pipe(fds) != 0) return lives;
      // Output still in the stdio buffers would be copied into the child by the fork and could be
      // printed twice.
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        // Life 7 of a run with seed 1 plays with 1007. The model has no part in it, so all models
        // meet the same series of seeds and a life can be repeated.
        const LifeResult life = balance::playLife(model, o.seed * 1000 + next, o.settings);
        rusage usage{};
        // Covers this child alone, so the sum over the children is the cost of the lives without
        // the parent's own work.
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
        const std::string text = encode(life) + " " + std::to_string(cpu);
        if (write(fds[1], text.data(), text.size()) < 0) _exit(1);
        // Leaves at once, without running the exit handlers and destructors of static objects the
        // child has inherited from the parent.
        _exit(life.started ? 0 : 3);
      }
      // The parent must give up its writing end, or the read in reap would never see the end of
      // the text. Doing it before the next fork also keeps later children from inheriting it.
      close(fds[1]);
      if (pid < 0) {
        close(fds[0]);
        return lives;
      }
      // `next` moves on only here, after the fork, so the child's seed and the index kept for its
      // result come from the same number.
      running.push_back({pid, fds[0], next++});
    }
    reap(running.front());
    running.erase(running.begin());
  }
  return lives;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return argc > 1 && std::string(argv[1]) == "--help" ? 0 : 2;
  // The game's own log lines (a missing host feature and so on) would bury the table.
  engine::setLogSink([](engine::LogLevel level, std::string_view tag, std::string_view message) {
    if (level >= engine::LogLevel::Error) std::cerr << tag << ": " << message << "\n";
  });
  std::vector<balance::ModelRun> runs;
  const auto started = std::chrono::steady_clock::now();
  // The models are played one after another; only the lives within one model run side by side.
  for (const auto& model : o.models) runs.push_back({model, playLives(model, o)});
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << balance::tableOf(runs);
  // Avoids a division by zero when no life has reported. As an example of the figure printed, 6000
  // play minutes in 90 seconds of CPU are 4000 simulated seconds per CPU second.
  if (speed.cpuSeconds > 0) {
    std::printf(
        "speed: %d lives, %.0f simulated play minutes at %d frames a second in %.1f s of CPU "
        "(every save flushed durably, to a folder on /dev/shm): %.0f simulated seconds per CPU "
        "second; %d jobs, %.1f s wall\n",
        speed.lives, speed.playMinutes, static_cast<int>(std::lround(1.0 / o.settings.frameStep)),
        speed.cpuSeconds, speed.playMinutes * 60.0 / speed.cpuSeconds, o.jobs, wall);
    std::fflush(stdout);
  }
  // An empty file name turns the chart off.
  if (!o.svg.empty()) {
    std::ofstream(o.svg) << balance::svgOf(runs);
    std::cout << "chart: " << o.svg << "\n";
  }
  // Stays true when no band is asked for, so the exit status then depends on failed lives alone.
  bool inside = true;
  if (o.checkBand) {
    // Only the branch stages these lives play through are judged.
    std::vector<int> stages;
    for (int stage : branchStages(o.settings.dataRoot)) {
      // Both ends count, as a life leaves the stage it starts in and also the one it stops past. A
      // stop value of 0 sets no upper limit. With start 3 and stop 6, stage 2 is dropped and stage
      // 6 is kept.
      if (stage >= o.settings.startStage &&
          (o.settings.stopPastStage <= 0 || stage <= o.settings.stopPastStage)) {
        stages.push_back(stage);
      }
    }
    std::cout << balance::bandTableOf(runs, stages, o.band, inside);
    // bandTableOf reports true for an empty list, so the case is turned into a failure here, after
    // the call that sets `inside`.
    if (stages.empty()) {
      std::cout << "no stage that branches by food lies among the stages played\n";
      inside = false;
    }
    std::cout << (inside ? "every share inside the band\n" : "a share lies outside the band\n");
  }
  // A life cut short by --max-minutes is reported in the table; one that crashed is a failure.
  return failedLives == 0 && inside ? 0 : 1;
}
