// One settings write plus flush against the physical floor under it: one 4096-byte pwrite and
// fdatasync into a file that already exists, in the same folder. Both run in every folder kind
// the machine has (the temporary folder's disk, and /dev/shm when it is a tmpfs).
#include "services_settings.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/SettingsStore.h"

namespace bench {
namespace {

// One key is overwritten at every operation.
constexpr const char* kKey = "CHARANAME";
constexpr std::size_t kFloorBytes = 4096;
// The operation counts passed in should be multiples of this: 3000 gives 30 timed runs of each
// side and 300 gives 3.
constexpr int kRun = 100;

// Different n give different texts of one length. In UTF-8 the prefix takes 16 bytes, so n = 7
// makes 17 bytes and 47 dots follow; even the longest 64-bit number ends well before byte 64 and
// is not cut.
std::string valueFor(std::int64_t n) {
  std::string v = "たまごっこ-" + std::to_string(n);
  v.resize(64, '.');
  return v;
}

// mkdtemp creates the folder and writes its final name over the X's, so the pattern must be a
// modifiable string. A failure gives an empty path.
std::filesystem::path scratchFolder(const std::filesystem::path& base) {
  std::string pattern = (base / "lumetide-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The result becomes part of the benchmark names. A type without a case here is shown as fs- and
// its decimal number, and a failed statfs as a question mark.
std::string fileSystemOf(const std::filesystem::path& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return "?";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x9123683E:
      return "btrfs";
    case 0x58465342:
      return "xfs";
    case 0x794c7630:
      return "overlayfs";
    default:
      return "fs-" + std::to_string(static_cast<unsigned long>(info.f_type));
  }
}

// Each timed iteration covers building the value, setting it and flushing it. The folder's
// creation, the store's opening and the removal lie outside the loop.
void settingsWriteAndFlush(benchmark::State& state, std::filesystem::path base) {
  const auto folder = scratchFolder(base);
  {
    // The inner scope destroys the store before its folder is removed.
    engine::SettingsStore store(folder);
    std::int64_t n = 0;
    for (auto _ : state) {
      store.setString(kKey, valueFor(++n));
      if (!store.flush()) state.SkipWithError("flush failed");
    }
  }
  std::filesystem::remove_all(folder);
}

// Rewrites the same block at offset 0, so after the untimed first write the file does not grow and
// fdatasync has no new length to record.
void floorPwriteFdatasync(benchmark::State& state, std::filesystem::path base) {
  const auto folder = scratchFolder(base);
  const std::string file = (folder / "floor.bin").string();
  std::vector<char> block(kFloorBytes, 'x');
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // The file and its block exist before the first measured write, as the store's do.
  if (fd < 0 || ::pwrite(fd, block.data(), block.size(), 0) != ssize_t(block.size()) ||
      ::fsync(fd) != 0) {
    state.SkipWithError("cannot make the floor's file");
  } else {
    std::int64_t n = 0;
    for (auto _ : state) {
      // Changes the block's contents before each write; the byte repeats after 256 iterations.
      block[0] = static_cast<char>(++n);
      if (::pwrite(fd, block.data(), block.size(), 0) != ssize_t(block.size()) ||
          ::fdatasync(fd) != 0) {
        // A run marked this way is dropped by RatioReporter, so it cannot enter a median.
        state.SkipWithError("write failed");
        break;
      }
    }
  }
  if (fd >= 0) ::close(fd);
  std::filesystem::remove_all(folder);
}

// Takes its argument by value because sorting reorders it. An empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Printed beside the median to show rare slow runs: for 10, 10 and 100 the median is 10 and the
// mean is 40.
double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

}  // namespace

// For each pair, one store and one floor file share a scratch folder and take turns on the same
// file system. The open, the first block and the store's warm-up stay outside the clock.
void printInterleavedFlushes(const std::vector<FlushPair>& pairs, int operations) {
  using Clock = std::chrono::steady_clock;
  for (const FlushPair& pair : pairs) {
    const auto folder = scratchFolder(pair.folder);
    const std::string file = (folder / "floor.bin").string();
    std::vector<char> block(kFloorBytes, 'x');
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::pwrite(fd, block.data(), block.size(), 0) != ssize_t(block.size()) ||
        ::fsync(fd) != 0) {
      std::printf("cannot make the floor's file in %s\n", folder.c_str());
      continue;
    }
    std::vector<double> ours, floor;
    bool failed = false;
    {
      engine::SettingsStore store(folder);
      // The store in its steady state: its WAL already as long as it gets between checkpoints.
      for (int n = 0; n < 300; ++n) {
        store.setString(kKey, valueFor(n));
        // Once a flush has failed, the short circuit skips the later ones and the flag stays set,
        // so the timed loop below does not start.
        failed = failed || !store.flush();
      }
      // Runs of kRun operations in turn: the figure is the median run's time per operation.
      // (Single operations in turn would flatter the store: the floor's fdatasync then also
      // waits for what the store's commit left to the file system.)
      std::int64_t n = 0;
      // Both sides draw on the one counter n: the store takes 1 to 100, the floor 101 to 200, the
      // store 201 to 300, and so on.
      for (int run = 0; run * kRun < operations && !failed; ++run) {
        auto start = Clock::now();
        for (int i = 0; i < kRun && !failed; ++i) {
          store.setString(kKey, valueFor(++n));
          failed = !store.flush();
        }
        // The whole run's time divided by its operations: 25000 us for 100 gives 250 us each.
        // Reading the clock twice per run keeps its own cost out of the figure.
        ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                       kRun);
        start = Clock::now();
        for (int i = 0; i < kRun && !failed; ++i) {
          block[0] = static_cast<char>(++n);
          failed = ::pwrite(fd, block.data(), block.size(), 0) != ssize_t(block.size()) ||
                   ::fdatasync(fd) != 0;
        }
        floor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                        kRun);
      }
    }
    ::close(fd);
    // The store went out of scope above and the descriptor is closed, so nothing here still holds
    // the folder's files.
    std::filesystem::remove_all(folder);
    if (failed) {
      std::printf("settings flush in %s: a write failed\n", pair.folder.c_str());
      continue;
    }
    // The lower bound keeps the division defined if the floor's median is 0.
    const double ratio = median(ours) / std::max(1e-9, median(floor));
    std::printf(
        "settings flush in %s (%s), %d set + flush of one 64-byte value against %d 4096-byte "
        "pwrite + fdatasync into an existing file there, in alternating runs of %d: median run "
        "%.1f us against %.1f us an operation, ratio %.2f",
        pair.folder.c_str(), pair.fileSystem.c_str(), operations, operations, kRun, median(ours),
        median(floor), ratio);
    // The goal speaks of a disk's floor, so a folder in memory gets a remark in place of a
    // verdict.
    if (pair.fileSystem != "tmpfs") {
      std::printf(" (goal <= 1.3: %s)", ratio <= 1.3 ? "met" : "NOT met");
    } else {
      std::printf(" (no disk wait: SQLite's own work against a page copy)");
    }
    std::printf("; means %.1f and %.1f us\n", mean(ours), mean(floor));
  }
}

std::vector<FlushPair> registerSettingsBenchmarks() {
  std::vector<FlushPair> pairs;
  std::vector<std::filesystem::path> bases = {std::filesystem::temp_directory_path()};
  // Both tests are needed: the path may exist without being a tmpfs, or be one this user cannot
  // write to.
  if (fileSystemOf("/dev/shm") == "tmpfs" && access("/dev/shm", W_OK) == 0) {
    bases.emplace_back("/dev/shm");
  }
  for (const auto& base : bases) {
    FlushPair pair;
    pair.folder = base.string();
    pair.fileSystem = fileSystemOf(base);
    pair.ours = "BM_SettingsWriteAndFlush/" + pair.fileSystem;
    pair.floor = "BM_FloorPwriteFdatasync/" + pair.fileSystem;
    // The base folder is bound as the extra argument of the benchmark function, which makes its
    // own scratch folder inside it at each call.
    benchmark::RegisterBenchmark(pair.ours.c_str(), settingsWriteAndFlush, base)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(pair.floor.c_str(), floorPwriteFdatasync, base)
        ->Unit(benchmark::kMicrosecond);
    pairs.push_back(pair);
  }
  return pairs;
}

}  // namespace bench
