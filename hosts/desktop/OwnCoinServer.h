#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace desktop {

// The coin server an installed game starts for itself, as scripts/run does: the program
// installed beside the game, on a free loopback port, its SQLite ledger and its log in the save
// folder, in development mode (its store key is the one shipped with the game, which only a
// server on the player's own machine may trust). Stopped (SIGTERM, then waited for) with the
// object, and by the system should the game die without a word.
class OwnCoinServer {
 public:
  static constexpr double kStartSeconds = 20;
  static constexpr int kStopSeconds = 5;
  static constexpr const char* kDatabaseFile = "coins.db";
  static constexpr const char* kLogFile = "coin-server.log";

  OwnCoinServer() = default;
  ~OwnCoinServer();
  OwnCoinServer(const OwnCoinServer&) = delete;
  OwnCoinServer& operator=(const OwnCoinServer&) = delete;

  // Starts `program` and waits for it to say where it listens; false (with the reason) when it
  // did not come up, and no process is left behind.
  bool start(const std::filesystem::path& program, const std::filesystem::path& config,
             const std::filesystem::path& saveFolder, std::string& error);
  void stop();
  bool isRunning() const { return pid_ > 0; }
  // "http://127.0.0.1:PORT" once started.
  const std::string& url() const { return url_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;  // the server's standard output, kept open so that it never meets a
                     // closed pipe
  std::string url_;
};

}  // namespace desktop
