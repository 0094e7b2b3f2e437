#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coin-server/Store.h"

namespace coin {

// The engine for the deployment that outgrows one machine: several server processes share one
// PostgreSQL database. Each transaction runs on a connection of a small pool and first locks
// its device's balance row, so the rules of one device are checked one request at a time in
// every process; the store-wide claims rest on unique constraints. A transaction that the
// database refuses to serialise (a deadlock, or serializable isolation set by the operator)
// is run again.
class PgStore final : public Store {
 public:
  // `conninfo`: a postgresql:// address or a libpq key=value text. Connects once and creates
  // the schema; throws StoreError when it cannot.
  // `timeoutMs`: how long connecting, waiting for a free connection, and each statement may
  // take before the request fails.
  explicit PgStore(const std::string& conninfo, std::size_t connections = 8, int timeoutMs = 800);
  ~PgStore() override;

  bool run(const std::function<bool(StoreTx&)>& work) override;
  // On a thread of the store's, one for each connection: a job waits in a queue for a
  // connection rather than holding a thread that waits for one.
  void submit(std::function<bool(StoreTx&)> work, std::function<void(bool)> done) override;
  std::vector<LedgerEntry> ledger(const std::string& device) override;
  std::int64_t balance(const std::string& device) override;
  std::vector<std::string> inconsistentDevices() override;
  bool ready(std::chrono::milliseconds timeout) override;

  // How many transactions were run again since the start (for tests and the log).
  std::size_t retries() const;

  class Connection;

 private:
  std::unique_ptr<Connection> take();
  void give(std::unique_ptr<Connection> c);

  std::string conninfo_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
  std::size_t retries_ = 0;
  int timeoutMs_;
  std::mutex probeMutex_;
  std::unique_ptr<Connection> probe_;
  struct Job {
    std::function<bool(StoreTx&)> work;
    std::function<void(bool)> done;
  };
  std::mutex jobsMutex_;
  std::condition_variable jobsWake_;
  std::deque<Job> jobs_;
  bool jobsStop_ = false;
  std::size_t busyRunners_ = 0;
  std::vector<std::thread> runners_;
};

// True for the --db addresses PgStore takes.
bool isPostgresAddress(const std::string& url);

}  // namespace coin
