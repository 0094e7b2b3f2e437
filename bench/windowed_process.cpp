// The processes the windowed benchmark's runs take place in: children timed to a line of
// their output, their CPU time, scratch folders, and X servers of the run's own.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "windowed.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Sums user and system time of the whole process, all its threads included but not its children; a
// caller subtracts two readings to get the cost of a stretch.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::filesystem::path scratchFolder() {
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // created folder's path; on failure the path returned is empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "lumetide-bench-XXXXXX").string();
  return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

// With a marker, `ms` is the time from just before the fork until the marker is first seen; with
// an empty one, until the child has been reaped. An exit by signal or with a non-zero code makes
// it -1, though the output is kept.
Run runUntil(const std::vector<std::string>& args, const std::string& marker) {
  Run result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds a write end, read never reports end of file and the loop below would
  // not finish.
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(n));
    // Searches all the output so far, since a marker can be split across two reads. Reading goes
    // on after the match so the child can't block on a full pipe.
    if (!marker.empty() && result.ms < 0 && result.output.find(marker) != std::string::npos) {
      result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (marker.empty()) {
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result.ms = -1;
  return result;
}

std::string self() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

bool XServer::start() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 3);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x1400x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[32] = {};
  // Blocks until the server reports its display number, or until end of file if it exits first.
  // "97\n" becomes ":97".
  const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  if (n <= 0) {
    stop();
    return false;
  }
  char name[40];
  std::snprintf(name, sizeof name, ":%d", std::atoi(buffer));
  display = name;
  return true;
}

void XServer::stop() {
  // The guard matters: kill with -1 would signal every process the user may signal.
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

}  // namespace bench
