/*
 * Runs the coin server as a child process and learns its address from the first line it prints.
 * start() opens a log and a pipe, forks, and reads that line within a time limit. The pid, the
 * pipe's read end and the URL are then held until stop(), which the destructor and a failed start
 * also call. The descriptors opened here are close-on-exec, so of these the server gets only the
 * copies placed on 0, 1 and 2.
 */
#include "hosts/desktop/OwnCoinServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace desktop {
namespace {

constexpr std::string_view kReady = "listening on ";

// The first line of the server's output, or "" when none came in time.
std::string readLine(int fd, double seconds) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    // Worked out anew on each pass, so neither slow output nor interrupting signals can stretch
    // the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char c = 0;
    // One byte at a time, so nothing after the newline is taken from the pipe.
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return {};
    if (c == '\n') return line;
    if (line.size() > 200) return {};
    line += c;
  }
}

}  // namespace

OwnCoinServer::~OwnCoinServer() {
  stop();
}

bool OwnCoinServer::start(const std::filesystem::path& program, const std::filesystem::path& config,
                          const std::filesystem::path& saveFolder, std::string& error) {
  // The object holds one pid and one pipe, so an earlier server is ended first.
  stop();
  std::error_code ec;
  // A failure here is not reported by itself; it shows when the log cannot be opened.
  std::filesystem::create_directories(saveFolder, ec);
  const std::string log = (saveFolder / kLogFile).string();
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (logFd < 0) {
    error = "cannot write " + log + ": " + std::strerror(errno);
    return false;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::string("no pipe: ") + std::strerror(errno);
    ::close(logFd);
    return false;
  }
  const std::vector<std::string> args = {
      program.string(), "--config",
      config.string(),  "--listen",
      "127.0.0.1:0",    "--development",
      "--db",           "sqlite:" + (saveFolder / kDatabaseFile).string()};
  // These pointers lead into the strings of args, which must not change before execve. The list is
  // built before the fork because the child may not allocate.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  // fork and exec rather than posix_spawn: the child asks to be stopped when the game dies,
  // even by SIGKILL, so no server outlives its game. Only async-signal-safe calls after fork.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the game died before prctl took effect, no signal would come; a changed parent pid
    // reveals that.
    if (::getppid() != parent) ::_exit(127);
    if (devNull >= 0) ::dup2(devNull, 0);
    ::dup2(pipeFds[1], 1);
    ::dup2(logFd, 2);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  // Saved now, since the closes below may overwrite errno.
  const int forkError = pid < 0 ? errno : 0;
  if (devNull >= 0) ::close(devNull);
  ::close(pipeFds[1]);
  ::close(logFd);
  if (pid < 0) {
    error = "cannot start " + args[0] + ": " + std::strerror(forkError);
    ::close(pipeFds[0]);
    return false;
  }
  // Stored before the wait, so that stop() can end the child and close the pipe if no proper line
  // comes.
  pid_ = pid;
  output_ = pipeFds[0];
  const std::string line = readLine(output_, kStartSeconds);
  if (line.rfind(kReady, 0) != 0) {
    error = "the coin server did not start; see " + log;
    stop();
    return false;
  }
  url_ = "http://" + line.substr(kReady.size());
  return true;
}

void OwnCoinServer::stop() {
  if (pid_ > 0) {
    // It finishes its last commits and leaves; one that hangs is not waited for forever.
    ::kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStopSeconds);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(10000);
    }
    pid_ = -1;
  }
  if (output_ >= 0) {
    ::close(output_);
    output_ = -1;
  }
  url_.clear();
}

}  // namespace desktop
