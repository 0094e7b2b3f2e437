#include "core/LateFiles.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "engine/content/FileUtils.h"

namespace LateFiles {
namespace {

struct Entry {
  std::uint64_t bytes = 0;
  // The stages that show it (0: every main screen); none noted: needed from the main screen.
  std::set<int> stages;
  std::string namedBy;
  bool pending = true;
};

struct Waiter {
  int first = 0;
  int last = 0;
  std::function<void()> then;
};

// A stage-8 player's main screen needs the main screen's files and stage 8's, never the pictures
// of the stages before it.
bool neededBy(const Entry& entry, const Waiter& w) {
  if (entry.stages.empty() || entry.stages.count(0) != 0) return true;
  const auto from = entry.stages.lower_bound(w.first);
  return from != entry.stages.end() && *from <= w.last;
}

struct State {
  std::map<std::string, Entry, std::less<>> files;
  std::vector<Waiter> waiters;
  std::uint64_t receiving = 0;
  bool stopped = false;
  bool shown = false;
  WaitingDisplay display;
  ProblemReport report;
};

State& state() {
  static State s;
  return s;
}

bool ready(const Waiter& w) {
  for (const auto& [file, entry] : state().files) {
    if (entry.pending && neededBy(entry, w)) return false;
  }
  return true;
}

// The share of the bytes the waiting scenes need that are in, what has come of the files being
// received counted too.
double share() {
  State& s = state();
  std::uint64_t total = 0;
  std::uint64_t in = 0;
  for (const auto& named : s.files) {
    const Entry& entry = named.second;
    const bool awaited = std::any_of(s.waiters.begin(), s.waiters.end(),
                                     [&](const Waiter& w) { return neededBy(entry, w); });
    if (!awaited) continue;
    total += entry.bytes;
    if (!entry.pending) in += entry.bytes;
  }
  if (total == 0) return 1;
  in += std::min(s.receiving, total - in);
  return static_cast<double>(in) / static_cast<double>(total);
}

void updateDisplay() {
  State& s = state();
  const bool waiting = !s.waiters.empty() && !s.stopped;
  if (!waiting && !s.shown) return;
  s.shown = waiting;
  if (s.display) s.display(waiting, waiting ? share() : 1.0);
}

// The scenes whose files are all in go on, in the order they asked.
void release() {
  State& s = state();
  std::vector<Waiter> due;
  std::vector<Waiter> waiting;
  for (Waiter& w : s.waiters) (ready(w) ? due : waiting).push_back(std::move(w));
  s.waiters = std::move(waiting);
  updateDisplay();
  for (Waiter& w : due) {
    if (s.stopped) return;
    w.then();
  }
}

std::string withNamer(std::string what, const Entry& entry) {
  if (!entry.namedBy.empty()) what += " (named by " + entry.namedBy + ")";
  return what;
}

}  // namespace

void expect(std::vector<Expected> files) {
  State& s = state();
  for (Expected& f : files) s.files[std::move(f.file)].bytes = f.bytes;
}

void deliver(const std::vector<Delivery>& deliveries) {
  State& s = state();
  if (s.stopped) return;
  std::vector<ContentCheck::Problem> problems;
  for (const Delivery& d : deliveries) {
    const auto found = s.files.find(d.file);
    if (found == s.files.end() || !found->second.pending) continue;
    Entry& entry = found->second;
    entry.pending = false;
    if (!d.fault.empty()) {
      problems.push_back({d.file, withNamer(d.fault, entry)});
    } else if (!engine::fileUtils().exists(d.file)) {
      problems.push_back({d.file, withNamer("is missing", entry)});
    }
  }
  s.receiving = 0;
  if (!problems.empty()) {
    // The game stops here: no waiting scene goes on to read what is not there.
    s.stopped = true;
    s.waiters.clear();
    updateDisplay();
    if (s.report) s.report(problems);
    return;
  }
  release();
}

void receiving(std::uint64_t bytes) {
  state().receiving = bytes;
  if (!state().waiters.empty()) updateDisplay();
}

bool isPending(const std::string& file) {
  const auto found = state().files.find(file);
  return found != state().files.end() && found->second.pending;
}

void noteNeed(const std::string& file, int stage, const std::string& namedBy) {
  const auto found = state().files.find(file);
  if (found == state().files.end()) return;
  Entry& entry = found->second;
  if (entry.stages.empty()) entry.namedBy = namedBy;
  entry.stages.insert(stage);
}

void setWaitingDisplay(WaitingDisplay display) {
  state().display = std::move(display);
}

void setProblemReport(ProblemReport report) {
  state().report = std::move(report);
}

void whenNeeded(int stage, std::function<void()> then) {
  whenStagesNeeded(stage, stage, std::move(then));
}

void whenStagesNeeded(int first, int last, std::function<void()> then) {
  State& s = state();
  if (s.stopped) return;
  Waiter w{first, last, std::move(then)};
  if (ready(w)) {
    w.then();
    return;
  }
  s.waiters.push_back(std::move(w));
  updateDisplay();
}

bool allArrived() {
  for (const auto& [file, entry] : state().files) {
    if (entry.pending) return false;
  }
  return true;
}

void reset() {
  state() = State{};
}

}  // namespace LateFiles
