#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <string>

namespace coin::testing {

// The real server as a child process on a free loopback port, with its database and
// configuration in a temporary folder of its own.
class CoinServerProcess {
 public:
  struct Options {
    std::string db = "sqlite";  // "sqlite" or "memory"
    std::string configPatch;    // JSON members put in front of the shipped configuration's
  };
  explicit CoinServerProcess(Options options);
  CoinServerProcess() : CoinServerProcess(Options{}) {}
  ~CoinServerProcess();

  bool start();     // (re)starts on the same database; false when it did not come up
  void kill();      // SIGKILL, and reaps it
  int terminate();  // SIGTERM; the exit status
  int port() const { return port_; }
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
