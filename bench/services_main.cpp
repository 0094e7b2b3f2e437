// The engine services side by side with their baselines: each pair runs in the same process
// and the ratio of their mean times is printed after the table, beside its goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Keeps the mean real time of every benchmark while printing the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto& [sum, count] = times_[run.run_name.function_name];
      sum += run.GetAdjustedRealTime();
      ++count;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatio(const std::string& ours, const std::string& baseline, double goal) const {
    const auto a = times_.find(ours);
    const auto b = times_.find(baseline);
    if (a == times_.end() || b == times_.end()) return;
    const double ta = a->second.first / a->second.second;
    const double tb = b->second.first / b->second.second;
    std::printf("ratio %s / %s = %.2f (goal <= %.2g: %s)\n", ours.c_str(), baseline.c_str(),
                ta / tb, goal, ta / tb <= goal ? "met" : "NOT met");
  }

 private:
  std::map<std::string, std::pair<double, int>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.printRatio("BM_SettingsWriteAndFlush", "BM_BaselineWriteFsyncRename", 1.5);
  reporter.printRatio("BM_LoadStageTable", "BM_BareXmlParseOfStageTable", 2.0);
  benchmark::Shutdown();
  return 0;
}
