#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "coin-server/Store.h"

struct sqlite3;

namespace coin {

// The embedded engine: one SQLite file in WAL mode with synchronous=FULL. One writer thread
// runs the transactions; the requests that arrive while a commit is on the disk are run
// together in the next transaction (each in its own savepoint), so one fsync makes a whole
// batch durable and every request is answered after its batch is.
class SqliteStore final : public Store {
 public:
  // Opens (creating when needed) the database; throws StoreError when it cannot.
  explicit SqliteStore(const std::string& path, std::size_t maxBatch = 256);
  ~SqliteStore() override;

  bool run(const std::function<bool(StoreTx&)>& work) override;
  std::vector<LedgerEntry> ledger(const std::string& device) override;
  std::int64_t balance(const std::string& device) override;
  std::vector<std::string> inconsistentDevices() override;

  struct Job;
  class Connection;

 private:
  void writerLoop();

  std::unique_ptr<Connection> writer_;
  std::unique_ptr<Connection> reader_;
  std::mutex readerMutex_;
  std::size_t maxBatch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace coin
