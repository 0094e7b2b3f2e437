#pragma once

#include <memory>
#include <string>
#include <vector>

namespace coin::testing {

// A throwaway PostgreSQL cluster: initdb and pg_ctl from Debian's server packages, run as an
// unprivileged user, listening only on a unix socket in a temporary folder of its own.
class PgCluster {
 public:
  enum class Status { kRunning, kAbsent, kFailed };

  // Creates and starts one. kAbsent when the server binaries are not installed.
  static std::unique_ptr<PgCluster> start(Status& status, std::string& why);
  // The cluster that another process started and described in `stateFile`, when it answers;
  // otherwise nullptr, with the status written there (kFailed when there is none).
  static std::unique_ptr<PgCluster> attach(const std::string& stateFile, Status& status,
                                           std::string& why);
  // Stops the cluster `stateFile` describes, if any, and removes it and the file.
  static void stopDescribed(const std::string& stateFile);
  // Writes what attach() reads.
  static void saveState(const std::string& stateFile, const PgCluster* cluster, Status status,
                        const std::string& why);

  ~PgCluster();  // stops the cluster when this object started it
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  void stop();
  // Stops the server at once and starts it again on the same data (a database outage).
  bool halt();
  bool resume();
  void keepRunning() { owned_ = false; }  // left for another process to stop

  // A new, empty database; its name, or "" with `why`.
  std::string createDatabase(std::string& why);
  // Addresses of one of its databases, in both forms libpq reads.
  std::string uri(const std::string& database) const;
  std::string conninfo(const std::string& database) const;
  const std::string& folder() const { return folder_; }

 private:
  PgCluster() = default;
  int runTool(const std::string& tool, const std::vector<std::string>& args) const;
  static std::string readFileText(const std::string& path);

  std::string folder_;
  std::string bindir_;
  std::string user_;  // whom the server runs as; empty: ourselves
  bool owned_ = false;
};

// The cluster the whole test run shares: the one the run's setup step started, else one
// started at the first call and stopped when the process ends. nullptr when there is none,
// with the reason; `absent` tells the missing server binaries from a failure.
PgCluster* sharedPgCluster(bool& absent, std::string& why);

}  // namespace coin::testing
