// The engine services side by side with their baselines, in repetitions that run in random
// order, so ours and its baseline share the machine's load; the medians of the repetitions are
// compared after the table, beside the goal and the workload.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "services_settings.h"

namespace {

// Printed ahead of google-benchmark's own flag list when help is asked for. The counts in its last
// lines repeat what main passes on, 3000 operations or 300 in a quick run, so the text and main
// must change together.
constexpr const char* kUsage =
    "usage: bench_services [google-benchmark flags]\n"
    "\n"
    "The engine services beside their baselines, each pair in the same run:\n"
    "  BM_SettingsWriteAndFlush/<fs>  one 64-byte text value set and flushed (a durable commit)\n"
    "  BM_FloorPwriteFdatasync/<fs>   one 4096-byte pwrite + fdatasync into an existing file in\n"
    "                                 the same folder: the disk's floor (goal: ours <= 1.3x)\n"
    "  BM_LoadStageTable              the stage table read into the game's value tree\n"
    "  BM_BareXmlParseOfStageTable    a bare pugixml parse of the same file (goal: <= 2x)\n"
    "  BM_ParseListWithDuplicateKeys  a hostile list with many repeated keys\n"
    "<fs> is the folder's file system: the temporary folder's disk, and /dev/shm's tmpfs.\n"
    "Without flags: 9 repetitions in random order; the ratios of the medians are printed last,\n"
    "after the flush and its floor measured once more in alternating runs of 100 operations\n"
    "(3000 of each; 300 with --benchmark_min_time=0.0x).\n";

// Keeps every repetition's real time per iteration while printing the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Runs before the table is printed, once per reported group. Aggregate rows (mean, median,
  // deviation) and failed runs are left out, so nine repetitions give nine samples under a name.
  // The times are in the unit the benchmark was registered with.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Sorts a copy and takes the element at size / 2: the fifth smallest of nine, the upper middle
  // one of an even count. A benchmark without samples, such as one a filter left out, gives -1,
  // which printRatio takes as nothing to compare.
  double median(const std::string& name) const {
    const auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return -1;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

  // Prints nothing unless both names have samples, and the test of b also keeps the division from
  // meeting zero. A goal of 0 prints the ratio without a verdict.
  void printRatio(const std::string& what, const std::string& ours, const std::string& baseline,
                  double goal) const {
    const double a = median(ours);
    const double b = median(baseline);
    if (a < 0 || b <= 0) return;
    std::printf("%s: %.1f us against %.1f us: ratio %.2f", what.c_str(), a, b, a / b);
    if (goal > 0) std::printf(" (goal <= %.2g: %s)", goal, a / b <= goal ? "met" : "NOT met");
    std::printf("\n");
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::printf("\ngoogle-benchmark flags:\n");
      std::fflush(stdout);
    }
    // A prefix of 23 characters matches the flag with whatever value follows it. A caller who sets
    // the repetitions gets neither of the defaults added below, the random order included.
    repetitionsGiven =
        repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  }
  // Initialize takes the flags it knows out of the array it is given, so it works on this copy and
  // argv stays whole for the scan after the run.
  std::vector<char*> args(argv, argv + argc);
  // Both strings must outlive the benchmark library's parsing, as args holds pointers into their
  // buffers.
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!repetitionsGiven) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  // Counted before the closing null is added, so the null is not taken for an argument.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Has to come before RunSpecifiedBenchmarks, which runs what is registered by then. The returned
  // names are the keys the reporter's samples are looked up by.
  const std::vector<bench::FlushPair> flushes = bench::registerSettingsBenchmarks();
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  bool quick = false;
  // Matches 0.0, 0.01 or 0.05s, but not 0.1.
  for (int i = 1; i < argc; ++i)
    quick = quick || std::strncmp(argv[i], "--benchmark_min_time=0.0", 24) == 0;
  bench::printInterleavedFlushes(flushes, quick ? 300 : 3000);
  for (const bench::FlushPair& f : flushes) {
    // Whole repetitions in turn meet different loads on a shared disk: for reading only.
    reporter.printRatio("  the same in the table's repetitions (" + f.fileSystem + ")", f.ours,
                        f.floor, 0);
  }
  reporter.printRatio("stage table loaded into the value tree against a bare pugixml parse",
                      "BM_LoadStageTable", "BM_BareXmlParseOfStageTable", 2.0);
  benchmark::Shutdown();
  return 0;
}
