#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace coin::stages {

// Where a request's time goes, for the benchmark, which turns the record on; while it is off
// each stage costs a test of a flag.
enum Stage : std::size_t {
  kArrived,  // its first byte read
  kParsed,   // its head and body read
  kPlanned,  // checked, its transaction handed to the store
  kBatched,  // its transaction taken into a batch
  kRan,      // its transaction run
  kDurable,  // its batch committed and on the disk
  kResumed,  // its answer being made, back on its connection
  kWritten,  // its answer on the socket
  kCount
};

struct Times {
  std::array<std::int64_t, kCount> at{};  // steady clock, ns; 0: not reached
  std::uint32_t batch = 0;                // the transactions of its batch
};

void enable(bool on);
bool enabled();

inline std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
inline void mark(Times* t, Stage s) {
  if (t && enabled()) t->at[s] = now();
}

// The request whose transaction the calling thread is handing to the store, for the store to
// mark; null when none, or when the record is off.
Times*& submitting();

// A request answered; a commit (its writes) of `jobs` transactions that took `ns`; a sync
// that made `jobs` transactions durable in `ns`.
void finished(const Times& t);
void committed(std::int64_t ns, std::size_t jobs);
void synced(std::int64_t ns, std::size_t jobs);

// What was recorded since the last report, one stage a line, then forgotten.
std::string report();

}  // namespace coin::stages
