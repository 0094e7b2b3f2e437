// One settings write plus flush against the plainest durable save: the same bytes written to
// a temporary file, fsync'ed and renamed over the old one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/storage/SettingsStore.h"

namespace {

constexpr const char* kKey = "CHARANAME";

// The prefix takes 16 bytes in UTF-8, so even a 19-digit number fits and the resize only pads: 7
// gives 17 bytes and 47 dots.
std::string valueFor(std::int64_t n) {
  std::string v = "たまごっこ-" + std::to_string(n);
  v.resize(64, '.');
  return v;
}

std::filesystem::path scratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumetide-bench-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so `pattern` then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void BM_SettingsWriteAndFlush(benchmark::State& state) {
  const auto folder = scratchFolder();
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
BENCHMARK(BM_SettingsWriteAndFlush)->Unit(benchmark::kMicrosecond);

void BM_BaselineWriteFsyncRename(benchmark::State& state) {
  const auto folder = scratchFolder();
  const std::string target = (folder / "settings.txt").string();
  // In the same folder as the target, so the rename stays within one filesystem and replaces the
  // old file in one step.
  const std::string temp = target + ".tmp";
  std::int64_t n = 0;
  for (auto _ : state) {
    const std::string bytes = std::string(kKey) + "=" + valueFor(++n);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The chain stops at the first failure, so the rename happens only after a full write, a sync
    // and a close.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BaselineWriteFsyncRename)->Unit(benchmark::kMicrosecond);

}  // namespace
