#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace coin::testing {

// The real server as a child process on a free loopback port, with its database and
// configuration in a temporary folder of its own.
class CoinServerProcess {
 public:
  struct Options {
    std::string db = "sqlite";  // "sqlite", "memory" or "postgresql"
    std::string configPatch;    // JSON members put in front of the shipped configuration's
    std::string url;            // the --db address where it is not the folder's own
    // Started with --development, which the shipped development key needs.
    bool development = true;
    std::vector<std::string> extraArguments = {};
    // The configuration the patch goes in front of: the development one unless given.
    std::string baseConfig = {};
  };
  explicit CoinServerProcess(Options options);
  CoinServerProcess() : CoinServerProcess(Options{}) {}
  ~CoinServerProcess();

  bool start();     // (re)starts on the same database; false when it did not come up
  void kill();      // SIGKILL, and reaps it
  int terminate();  // SIGTERM; the exit status
  int port() const { return port_; }
  int pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  std::string dbUrl() const;
  std::string configPath() const { return folder_ + "/config.json"; }
  std::string log() const;  // what the server wrote to stderr

 private:
  Options options_;
  std::string folder_;
  int pid_ = -1;
  int port_ = 0;
};

// A fresh database on the run's PostgreSQL cluster as a --db address (a postgresql:// one, or
// libpq key=value text); "" when there is none, `skip` telling an absent server (the test
// skips) from a failure.
std::string freshPgDatabase(bool& skip, std::string& why, bool keyValueForm = false);

// One device of the game: builds the requests exactly as the client does.
struct Device {
  std::string did = "test-device-1";
  std::string afdi = "ad-1";

  static std::string tStr(long offsetSeconds = 0);
  httplib::Headers headers(const std::string& tStr) const;
  httplib::Headers headers() const { return headers(tStr()); }
};

struct Answer {
  int status = 0;
  std::string body;
  bool json = false;
  std::map<std::string, std::string> texts;                         // text members
  std::map<std::string, long long> integers;                        // integer members
  std::optional<long long> balance(const std::string& echo) const;  // from "value"
};

Answer post(int port, const std::string& path, const httplib::Headers& headers,
            const std::string& body,
            const std::string& contentType = "multipart/form-data; boundary=xcc2009");
Answer postForm(int port, const std::string& path, const Device& device,
                const std::map<std::string, std::string>& form);

std::string readFile(const std::string& path);

}  // namespace coin::testing
