#pragma once

// Pictures a host brings in after launch. The browser downloads the title's files before the
// first frame and the rest in the background once the title shows; the desktop and the phone
// have every file from the start and expect none, so nothing here ever waits there.
//
// The content check looks at a late file when it arrives instead of at launch: one that arrives
// missing or damaged is reported as a missing file is at launch, and the game stops before any
// scene reads it. A scene that needs late pictures first asks whenNeeded(), which runs it at once
// when they are all in and otherwise once they are, the busy wheel and a progress line showing
// meanwhile.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ContentCheck.h"

namespace LateFiles {

struct Expected {
  std::string file;  // under "Images", e.g. "character/character_05_1.png"
  std::uint64_t bytes = 0;
};

// How the host's delivery of a file went.
struct Delivery {
  std::string file;
  std::string fault;  // empty when the file was written whole, else e.g. "is damaged"
};

// --- the host
// Before the game launches: the files still to come.
void expect(std::vector<Expected> files);
// Files written whole (an empty fault) or not brought in (the fault, for the log and the player).
void deliver(const std::vector<Delivery>& deliveries);
// The bytes of the next files received so far, for the progress line.
void receiving(std::uint64_t bytes);

// --- the content check
// True while the file is expected and has not yet been delivered.
bool isPending(const std::string& file);
// The file is shown at `stage` (0: on every main screen), as often as stages name it; `namedBy`
// is the first list that names it, for the report.
void noteNeed(const std::string& file, int stage, const std::string& namedBy);

// --- the game
// The waiting screen: shown with the share of the awaited bytes that are in (0 to 1), then hidden.
using WaitingDisplay = std::function<void(bool shown, double share)>;
void setWaitingDisplay(WaitingDisplay display);
// Where a late file's problems go: the game stops there, as at launch.
using ProblemReport = std::function<void(const std::vector<ContentCheck::Problem>& problems)>;
void setProblemReport(ProblemReport report);
// Runs `then` once the late files of the main screen and of `stage` are in: at once when they are
// (always on a host that expects none). Never runs once a late file's problem has stopped the game.
void whenNeeded(int stage, std::function<void()> then);
// The same for every stage from `first` to `last` (a choice that may lead to any of them).
void whenStagesNeeded(int first, int last, std::function<void()> then);
// True when nothing is still expected.
bool allArrived();

// Forgets everything (a new game in the same process: the tests).
void reset();

}  // namespace LateFiles
