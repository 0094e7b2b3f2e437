/*
 * Starts other programs without a shell, looks programs up on PATH and checks addresses meant for
 * the browser. Both spawn functions build a null-terminated word list, start the child and leave
 * the waiting to a detached thread, so the caller is not blocked while the child runs;
 * spawnWatched also publishes the exit status through a shared atomic.
 */
#include "hosts/desktop/host/ProcessLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace desktop {

bool spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which must stay unchanged until the spawn call
  // returns.
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, words[0], nullptr, nullptr, words.data(), environ) != 0) return false;
  // waitpid blocks until the child ends, hence the thread; without the wait an ended child would
  // remain as a zombie.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

ExitWatch spawnWatched(const std::vector<std::string>& argv) {
  if (argv.empty()) return nullptr;
  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, words[0], nullptr, nullptr, words.data(), environ) != 0) return nullptr;
  auto watch = std::make_shared<std::atomic<int>>(kRunning);
  std::thread([child, watch] {
    int status = 0;
    const bool reaped = waitpid(child, &status, 0) == child;
    // A child ended by a signal, or a failed wait, counts as 1, so the watch still leaves
    // kRunning. Real exit statuses are 0 to 255 and cannot be mistaken for -1.
    watch->store(reaped && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }).detach();
  return watch;
}

std::optional<std::filesystem::path> findOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (!path || program.empty() || program.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // For "/usr/bin:/bin" the first round takes "/usr/bin" and leaves "/bin"; the last entry has
    // no colon, so it is taken whole and `rest` becomes empty.
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty entry conventionally means the current directory, which is not searched here.
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

bool isOpenableUrl(std::string_view url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  if (!startsWith("https://") && !startsWith("http://")) return false;
  for (char c : url) {
    // As a signed char, a byte of 0x80 or above would be negative; the cast also lets the upper
    // bound catch it.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return false;
  }
  return true;
}

}  // namespace desktop
