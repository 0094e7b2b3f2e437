/*
 * Gathers timings while switched on and turns them into a text summary of percentiles. Finished
 * requests bring a row of nanosecond timestamps, one a stage, while commits and syncs each bring a
 * duration and a job count. All of it piles up in vectors under one mutex until report() formats
 * it and empties them, so each report covers what was recorded since the one before.
 */
#include "coin-server/StageTimes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace coin::stages {

namespace {

// Relaxed order is enough because the flag publishes no other data; the vectors are guarded by the
// mutex.
std::atomic<bool> on{false};
std::mutex mutex;
std::vector<Times> requests;
std::vector<double> commits;
std::vector<double> batches;
std::vector<double> syncs;
std::vector<double> syncedJobs;

// Takes a copy, so sorting leaves the caller's order alone. The index is cut down to a whole
// number: four values at p = 0.5 give index 2, the third smallest. At p = 1.0 the index equals the
// size and is clamped to the last value, the maximum.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size()));
  return values[std::min(values.size() - 1, at)];
}

double ms(std::int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

}  // namespace

void enable(bool value) {
  on.store(value, std::memory_order_relaxed);
}

bool enabled() {
  return on.load(std::memory_order_relaxed);
}

// Returns a reference to a slot each thread has for itself, so a pointer set here is seen only by
// later calls on the same thread.
Times*& submitting() {
  thread_local Times* current = nullptr;
  return current;
}

void finished(const Times& t) {
  // Zero marks a stage not reached; without both ends the total in report() would be meaningless.
  if (!enabled() || !t.at[kArrived] || !t.at[kWritten]) return;
  std::lock_guard lock(mutex);
  requests.push_back(t);
}

void committed(std::int64_t ns, std::size_t jobs) {
  if (!enabled()) return;
  std::lock_guard lock(mutex);
  commits.push_back(ms(ns));
  batches.push_back(static_cast<double>(jobs));
}

void synced(std::int64_t ns, std::size_t jobs) {
  if (!enabled()) return;
  std::lock_guard lock(mutex);
  syncs.push_back(ms(ns));
  syncedJobs.push_back(static_cast<double>(jobs));
}

std::string report() {
  std::lock_guard lock(mutex);
  static constexpr const char* kNames[kCount] = {"arrived", "parsed",  "planned", "batched",
                                                 "ran",     "durable", "resumed", "written"};
  std::string out;
  char line[200];
  auto total = [](const Times& t) { return t.at[kWritten] - t.at[kArrived]; };
  std::sort(requests.begin(), requests.end(),
            [&](const Times& a, const Times& b) { return total(a) < total(b); });
  // After the sort the slowest hundredth sits at the end: 250 requests give 248, so the last two
  // count. Under 100 requests none do, and the column shows 0.
  const std::size_t slowest = requests.size() - requests.size() / 100;
  for (std::size_t s = 1; s < kCount; ++s) {
    std::vector<double> d;
    double slowSum = 0;
    std::size_t slowCount = 0;
    std::size_t named = s - 1;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      // A stage a request skipped (no transaction) counts from the last it reached.
      const Times& t = requests[i];
      if (!t.at[s]) continue;
      // Ends at the latest earlier stage with a time, at worst stage 0, which finished() made sure
      // is set.
      std::size_t from = s - 1;
      while (from > 0 && !t.at[from]) --from;
      if (d.empty()) named = from;
      const double v = ms(t.at[s] - t.at[from]);
      d.push_back(v);
      if (i >= slowest) {
        slowSum += v;
        ++slowCount;
      }
    }
    if (d.empty()) continue;
    std::snprintf(line, sizeof line,
                  "    %-8s -> %-8s p50 %7.3f  p99 %7.3f  slowest 1%%: %7.3f ms\n", kNames[named],
                  kNames[s], percentile(d, 0.5), percentile(d, 0.99),
                  slowCount ? slowSum / static_cast<double>(slowCount) : 0.0);
    out += line;
  }
  std::vector<double> totals;
  for (const Times& t : requests) totals.push_back(ms(total(t)));
  std::snprintf(line, sizeof line, "    in the server: p50 %.3f  p99 %.3f ms over %zu requests\n",
                percentile(totals, 0.5), percentile(totals, 0.99), totals.size());
  out += line;
  if (!commits.empty()) {
    std::snprintf(line, sizeof line,
                  "    commits: %zu, p50 %.3f  p99 %.3f  max %.3f ms; transactions a batch: p50 "
                  "%.0f  p99 %.0f\n",
                  commits.size(), percentile(commits, 0.5), percentile(commits, 0.99),
                  percentile(commits, 1.0), percentile(batches, 0.5), percentile(batches, 0.99));
    out += line;
  }
  if (!syncs.empty()) {
    std::snprintf(line, sizeof line,
                  "    syncs: %zu, p50 %.3f  p99 %.3f  max %.3f ms; transactions a sync: p50 "
                  "%.0f  p99 %.0f\n",
                  syncs.size(), percentile(syncs, 0.5), percentile(syncs, 0.99),
                  percentile(syncs, 1.0), percentile(syncedJobs, 0.5),
                  percentile(syncedJobs, 0.99));
    out += line;
  }
  requests.clear();
  commits.clear();
  batches.clear();
  syncs.clear();
  syncedJobs.clear();
  return out;
}

}  // namespace coin::stages
