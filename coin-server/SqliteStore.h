#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coin-server/Store.h"

struct sqlite3;

namespace coin {

// The embedded engine: one SQLite file in WAL mode. One writer thread runs the transactions;
// the requests that arrive while a batch runs are run together in the next transaction (each
// in its own savepoint), so a batch grows with the load rather than with a timer. A batch's
// commit writes the WAL without waiting for the disk; a syncer thread then makes everything
// written so far durable with one fdatasync of the WAL, and only then are its requests
// answered. The writer runs the next batch meanwhile, taking in what arrives until the disk is
// free for the next sync, so the disk's time and the batches' overlap.
class SqliteStore final : public Store {
 public:
  // Opens (creating when needed) the database; throws StoreError when it cannot.
  // `busyTimeoutMs`: how long a transaction waits for a lock another process holds before it
  // fails (and its requests get a 503).
  explicit SqliteStore(const std::string& path, std::size_t maxBatch = 256,
                       int busyTimeoutMs = 800);
  ~SqliteStore() override;

  bool run(const std::function<bool(StoreTx&)>& work) override;
  // `done` is called on the writer's thread once the job's batch is on the disk.
  void submit(std::function<bool(StoreTx&)> work, std::function<void(bool)> done) override;
  std::vector<LedgerEntry> ledger(const std::string& device) override;
  std::int64_t balance(const std::string& device) override;
  std::vector<std::string> inconsistentDevices() override;
  // The file at the path is still the one opened and can be read and written, the writer is
  // not stuck in a transaction, and a read answers.
  bool ready(std::chrono::milliseconds timeout) override;

  // Copies the database at `from` to `to` with SQLite's online backup, while servers go on
  // writing to it; false with the reason when it cannot.
  static bool backup(const std::string& from, const std::string& to, std::string& error);

  // The capped earnings' check over `kinds` kinds: read from the index alone (a test holds it
  // to that), one range of it a kind.
  static std::string sumSinceSql(std::size_t kinds);
  // The video check's read of a device's recent videos, from the same index.
  static constexpr const char* kEntryTimesSql =
      "SELECT created_at FROM ledger WHERE device = ? AND kind = ? AND created_at >= ?"
      " ORDER BY created_at";

  struct Job;
  class Connection;

 private:
  void writerLoop();
  void syncLoop();
  // Makes what was written to the WAL so far durable; false when the disk refused.
  bool syncWal();
  void checkpointLoop();
  static int walGrew(void* self, sqlite3* db, const char* name, int pages);

  std::unique_ptr<Connection> writer_;
  std::unique_ptr<Connection> reader_;
  std::mutex readerMutex_;
  std::string path_;
  std::uint64_t device_ = 0, inode_ = 0;
  // When the running batch began (steady clock, ms); 0 between batches.
  std::atomic<std::int64_t> batchSince_{0};
  std::size_t maxBatch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  // A committed batch is waiting for its sync or in it (guarded by mutex_).
  bool syncing_ = false;
  std::thread thread_;
  // Committed batches' jobs, oldest first, until the syncer has made them durable.
  std::mutex syncMutex_;
  std::condition_variable syncWake_;
  std::vector<Job> unsynced_;
  bool syncStop_ = false;
  std::atomic<std::int64_t> syncSince_{0};
  // After a failed sync what the disk holds is not known: nothing more is answered until a
  // restart recovers the database from what the disk has.
  std::atomic<bool> syncFailed_{false};
  int walFd_ = -1;
  std::thread syncThread_;
  // The WAL is copied back into the database by a thread of its own, on a connection of its
  // own, so that no commit waits for the copy and its sync.
  std::unique_ptr<Connection> checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointDue_ = false;
  bool checkpointStop_ = false;
  std::thread checkpointThread_;
};

}  // namespace coin
