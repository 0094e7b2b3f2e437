/*
 * Keeps the ledger in one SQLite file with a single writer thread that runs many queued jobs in
 * one transaction, each inside its own savepoint. A committed batch passes to a sync thread, which
 * makes the WAL durable with one fdatasync and then answers the jobs; meanwhile the writer fills
 * the next batch. A third thread copies the WAL back into the database when it has grown. Direct
 * reads use a separate connection under readerMutex_. mutex_ guards the queue and syncing_,
 * syncMutex_ the committed jobs, and where both are needed syncMutex_ is taken first.
 */
#include "coin-server/SqliteStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "coin-server/StageTimes.h"

namespace coin {

namespace {

// Run at each start, which IF NOT EXISTS and IF EXISTS make harmless on an existing file. The
// ledger's INTEGER PRIMARY KEY is the rowid itself, which is why addEntry() can return the last
// inserted rowid as the entry's id.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS balances (
  device TEXT PRIMARY KEY,
  balance INTEGER NOT NULL CHECK (balance >= 0)
);
CREATE TABLE IF NOT EXISTS ledger (
  id INTEGER PRIMARY KEY,
  device TEXT NOT NULL,
  kind TEXT NOT NULL,
  event TEXT NOT NULL,
  amount INTEGER NOT NULL,
  request_id TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
-- The rules read a device's rows of one kind since a time, amounts included: from the index
-- alone, so that a long history costs nothing.
CREATE INDEX IF NOT EXISTS ledger_sums ON ledger (device, kind, created_at, amount);
DROP INDEX IF EXISTS ledger_by_kind;
CREATE UNIQUE INDEX IF NOT EXISTS ledger_review_once ON ledger (device) WHERE kind = 'review';
CREATE TABLE IF NOT EXISTS requests (
  key TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS requests_by_time ON requests (created_at);
CREATE TABLE IF NOT EXISTS sequences (
  seq_id TEXT PRIMARY KEY,
  device TEXT NOT NULL,
  product_id TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS device_clocks (
  device TEXT PRIMARY KEY,
  utc_offset INTEGER NOT NULL,
  seen_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS device_clocks_by_time ON device_clocks (seen_at);
CREATE INDEX IF NOT EXISTS sequences_by_time ON sequences (created_at);
CREATE TABLE IF NOT EXISTS purchases (
  transaction_id TEXT PRIMARY KEY,
  seq_id TEXT NOT NULL UNIQUE,
  device TEXT NOT NULL,
  product_id TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
)sql";

// The WAL's length, in pages, past which the checkpointer copies it back, and past which the
// writer does so itself.
constexpr int kWalPagesToCheckpoint = 1000;
// With pages of 4096 bytes the two limits come to about 4 MB and 80 MB.
constexpr int kWalPagesAtMost = 20000;

// Monotonic, so a change of the wall clock cannot make a batch look stuck. In batchSince_ and
// syncSince_ the value 0 stands for idle.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// One SQLite handle with its prepared statements. It is opened with NOMUTEX, so two threads must
// not use it at once: the writer and the checkpointer each have their own, and the reader's is
// shared under readerMutex_.
class SqliteStore::Connection {
 public:
  Connection(const std::string& path, int busyTimeoutMs) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite can hand out a handle even when opening fails; the message is read from it before
      // it is closed.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + why);
    }
    // Set before the first statement, so that a lock held by another connection is waited for and
    // not reported at once.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // A ledger of millions of rows: its hot index pages stay in this connection's cache and
    // are read through the mapping, not fetched with a system call each.
    exec("PRAGMA cache_size=-65536");
    // The two sizes have different units: a negative cache size is in KiB, so 65536 of them are 64
    // MiB, while the mapping is given in bytes, here 256 MiB.
    exec("PRAGMA mmap_size=268435456");
    exec("PRAGMA foreign_keys=ON");
  }
  ~Connection() {
    // Statements go first, as sqlite3_close refuses to close a connection that still has some.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Fixed statements of our own only; request data always goes through bound parameters.
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied before the free below, which takes the message's memory with it.
      const std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreError(why);
    }
  }

  // One prepared statement, reset and bound afresh for each use.
  class Query {
   public:
    // The statement is shared through the connection's cache, so two Query objects with the same
    // SQL must not be alive at once on one connection: they would reset and bind each other's
    // statement.
    Query(Connection& c, const char* sql) : c_(c), stmt_(c.prepare(sql)) {}
    ~Query() {
      // A SELECT left unfinished would keep its read snapshot open and hold back checkpoints; the
      // reset ends it, also when an exception passes through.
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
    Query& bind(const std::string& text) {
      // Positions count from 1 in the order of the calls, so the bind() calls must follow the
      // question marks in the SQL. SQLite takes its own copy of the text, which therefore need not
      // live until step().
      check(sqlite3_bind_text(stmt_, ++at_, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT));
      return *this;
    }
    Query& bind(std::int64_t v) {
      check(sqlite3_bind_int64(stmt_, ++at_, v));
      return *this;
    }
    // True while there is a row.
    bool step() {
      const int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      lastCode_ = rc;
      throw StoreError(sqlite3_errmsg(c_.db_));
    }
    // Runs a write; false when it broke a unique constraint.
    bool insert() {
      // Also used for updates, deletes and transaction statements, none of which return rows; a
      // row here would be treated as an error.
      const int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_DONE) return true;
      // The extended code tells a duplicate key from other broken constraints, such as the CHECK
      // on a balance, which throw. A duplicate undoes this one statement and the transaction goes
      // on.
      if (sqlite3_extended_errcode(c_.db_) == SQLITE_CONSTRAINT_UNIQUE ||
          sqlite3_extended_errcode(c_.db_) == SQLITE_CONSTRAINT_PRIMARYKEY) {
        return false;
      }
      throw StoreError(sqlite3_errmsg(c_.db_));
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string text(int column) {
      // The text is fetched before its length, as the fetch may convert the value and change the
      // byte count. NULL reads as an empty string.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
               : std::string();
    }

   private:
    void check(int rc) {
      if (rc != SQLITE_OK) throw StoreError(sqlite3_errmsg(c_.db_));
    }
    Connection& c_;
    sqlite3_stmt* stmt_;
    int at_ = 0;
    int lastCode_ = 0;
  };

  sqlite3* db() { return db_; }

  // The text of the sum over `kinds` kinds, kept for the connection's life: statements are
  // kept by their text's address.
  const char* sumSinceSql(std::size_t kinds) {
    // A map's nodes do not move when others are added, so the pointer returned stays good as a key
    // for prepare().
    auto it = sumSinceSql_.find(kinds);
    if (it == sumSinceSql_.end())
      it = sumSinceSql_.emplace(kinds, SqliteStore::sumSinceSql(kinds)).first;
    return it->second.c_str();
  }

 private:
  // The cache compares addresses, not texts. `sql` must therefore be a literal or a string that
  // lives unchanged as long as the connection: a reused buffer would find the statement of its
  // former text.
  sqlite3_stmt* prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      throw StoreError(sqlite3_errmsg(db_));
    }
    // The PERSISTENT flag above tells SQLite that the statement will be kept for long and used
    // often.
    statements_.emplace(sql, stmt);
    return stmt;
  }

  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
  std::map<std::size_t, std::string> sumSinceSql_;
};

namespace {

using Query = SqliteStore::Connection::Query;

// The tables as one job sees them, on the writer thread, inside that job's savepoint. A StoreError
// thrown here costs this job its changes and leaves the others of the batch alone.
class SqliteTx final : public StoreTx {
 public:
  explicit SqliteTx(SqliteStore::Connection& c) : c_(c) {}

  // Needs no lock of its own: BEGIN IMMEDIATE already holds the database's one write lock, so the
  // balance cannot change under the job. A new device reads as 0 and gets its row later, in
  // addEntry().
  std::int64_t lockBalance(const std::string& device) override {
    Query q(c_, "SELECT balance FROM balances WHERE device = ?");
    q.bind(device);
    return q.step() ? q.integer(0) : 0;
  }
  // False when the key is already there, also when an earlier job of the same batch put it there,
  // since its rows are visible before the commit.
  bool claimRequest(const std::string& key, std::int64_t now) override {
    Query q(c_, "INSERT INTO requests (key, created_at) VALUES (?, ?)");
    q.bind(key).bind(now);
    return q.insert();
  }
  std::optional<std::int64_t> lastEntryTime(const std::string& device,
                                            const std::string& kind) override {
    Query q(c_, "SELECT MAX(created_at) FROM ledger WHERE device = ? AND kind = ?");
    q.bind(device).bind(kind);
    // MAX gives one row even without matches, with NULL in it, so both tests are needed.
    if (!q.step() || q.isNull(0)) return std::nullopt;
    return q.integer(0);
  }
  std::int64_t sumSince(const std::string& device, const std::vector<std::string>& kinds,
                        std::int64_t since) override {
    // No kinds can match no row, so no statement is built for that case.
    if (kinds.empty()) return 0;
    Query q(c_, c_.sumSinceSql(kinds.size()));
    q.bind(device);
    // One placeholder for each kind, between the device and the time, in the order sumSinceSql()
    // lays them out.
    for (const std::string& kind : kinds) q.bind(kind);
    q.bind(since);
    return q.step() ? q.integer(0) : 0;
  }
  std::vector<std::int64_t> entryTimesSince(const std::string& device, const std::string& kind,
                                            std::int64_t since) override {
    Query q(c_, SqliteStore::kEntryTimesSql);
    q.bind(device).bind(kind).bind(since);
    std::vector<std::int64_t> times;
    while (q.step()) times.push_back(q.integer(0));
    return times;
  }
  // Adds the ledger row and moves the balance by the same amount, which keeps the balance equal to
  // the sum of the entries. For a new device with 100 the UPDATE touches no row and the INSERT
  // creates 100; a following -40 is done by the UPDATE alone and leaves 60.
  std::int64_t addEntry(const LedgerEntry& e) override {
    {
      Query q(c_,
              "INSERT INTO ledger (device, kind, event, amount, request_id, created_at)"
              " VALUES (?, ?, ?, ?, ?, ?)");
      q.bind(e.device).bind(e.kind).bind(e.event).bind(e.amount).bind(e.requestId).bind(e.time);
      // A second review entry for a device ends here, refused by the partial unique index.
      if (!q.insert()) throw StoreError("ledger row refused by a unique constraint");
    }
    // Read at once, since the INSERT into balances below would replace the value with its own
    // rowid.
    const std::int64_t id = sqlite3_last_insert_rowid(c_.db());
    // An update first: the check on the balance would also see the inserted row of an upsert.
    {
      Query q(c_, "UPDATE balances SET balance = balance + ? WHERE device = ?");
      q.bind(e.amount).bind(e.device);
      q.insert();
    }
    // Counts the rows of the UPDATE just done; no other write may come between the two.
    if (sqlite3_changes(c_.db()) == 0) {
      Query q(c_, "INSERT INTO balances (device, balance) VALUES (?, ?)");
      q.bind(e.device).bind(e.amount);
      q.insert();
    }
    return id;
  }
  void addSequence(const std::string& seqId, const SequenceRow& row, std::int64_t now) override {
    Query q(c_,
            "INSERT INTO sequences (seq_id, device, product_id, created_at) VALUES (?, ?, ?, ?)");
    q.bind(seqId).bind(row.device).bind(row.productId).bind(now);
    // Throws, so the writer rolls this job back and answers it with false.
    if (!q.insert()) throw StoreError("sequence id taken");
  }
  std::optional<SequenceRow> findSequence(const std::string& seqId) override {
    Query q(c_, "SELECT device, product_id FROM sequences WHERE seq_id = ?");
    q.bind(seqId);
    if (!q.step()) return std::nullopt;
    return SequenceRow{q.text(0), q.text(1)};
  }
  std::optional<PurchaseRow> findPurchase(const std::string& transactionId) override {
    Query q(c_, "SELECT device, product_id, seq_id FROM purchases WHERE transaction_id = ?");
    q.bind(transactionId);
    if (!q.step()) return std::nullopt;
    return PurchaseRow{q.text(0), q.text(1), q.text(2)};
  }
  // False when either the transaction id or the sequence id has been used by an earlier purchase,
  // as both are unique keys.
  bool claimPurchase(const std::string& transactionId, const PurchaseRow& row,
                     std::int64_t now) override {
    Query q(c_,
            "INSERT INTO purchases (transaction_id, seq_id, device, product_id, created_at)"
            " VALUES (?, ?, ?, ?, ?)");
    q.bind(transactionId).bind(row.seqId).bind(row.device).bind(row.productId).bind(now);
    return q.insert();
  }
  // Removes at most `limit` rows strictly older than `before`, so that one call does not hold up
  // the batch for long. The inner SELECT sets the limit, as a plain DELETE in SQLite takes none
  // unless built for it.
  std::size_t forgetBefore(Expiring what, std::int64_t before, std::size_t limit) override {
    const char* sql = what == Expiring::kRequests
                          ? "DELETE FROM requests WHERE rowid IN"
                            " (SELECT rowid FROM requests WHERE created_at < ? LIMIT ?)"
                      : what == Expiring::kSequences
                          ? "DELETE FROM sequences WHERE rowid IN"
                            " (SELECT rowid FROM sequences WHERE created_at < ? LIMIT ?)"
                          : "DELETE FROM device_clocks WHERE rowid IN"
                            " (SELECT rowid FROM device_clocks WHERE seen_at < ? LIMIT ?)";
    Query q(c_, sql);
    q.bind(before).bind(static_cast<std::int64_t>(limit));
    q.insert();
    // The number removed; fewer than `limit` means that nothing older is left.
    return static_cast<std::size_t>(sqlite3_changes(c_.db()));
  }
  std::optional<DeviceClock> deviceClock(const std::string& device) override {
    Query q(c_, "SELECT utc_offset, seen_at FROM device_clocks WHERE device = ?");
    q.bind(device);
    if (!q.step()) return std::nullopt;
    return DeviceClock{q.integer(0), q.integer(1)};
  }
  void holdDeviceClock(const std::string& device, const DeviceClock& clock) override {
    Query q(c_,
            "INSERT INTO device_clocks (device, utc_offset, seen_at) VALUES (?, ?, ?)"
            " ON CONFLICT (device) DO UPDATE SET utc_offset = excluded.utc_offset,"
            " seen_at = excluded.seen_at");
    q.bind(device).bind(clock.offset).bind(clock.seenAt);
    q.insert();
  }

 private:
  SqliteStore::Connection& c_;
};

}  // namespace

namespace {

// A fixed statement of our own, prepared once: a batch runs several for each request.
void step(SqliteStore::Connection& c, const char* sql) {
  Query q(c, sql);
  q.insert();
}

}  // namespace

// A queued request on its way from submit() through the writer to the syncer. It is moved from
// list to list, and whoever holds it last calls `done` once.
struct SqliteStore::Job {
  std::function<bool(StoreTx&)> work;
  std::function<void(bool)> done;
  // Cleared when the work throws StoreError. The job still travels with its batch and is answered
  // with false after the sync.
  bool storageOk = true;
  stages::Times* times = nullptr;  // the benchmark's record of the request, if any
};

SqliteStore::SqliteStore(const std::string& path, std::size_t maxBatch, int busyTimeoutMs)
    : writer_(std::make_unique<Connection>(path, busyTimeoutMs)), path_(path), maxBatch_(maxBatch) {
  // Before the other connections are opened, so that they find the tables in place.
  writer_->exec(kSchema);
  reader_ = std::make_unique<Connection>(path, busyTimeoutMs);
  // The writer's commits do not sync: the syncer's fdatasync of the WAL makes them durable
  // before any of their requests is answered. Checkpoints still sync the WAL before they copy
  // it, and the database after.
  writer_->exec("PRAGMA synchronous=NORMAL");
  // A connection of its own, so that a long checkpoint does not occupy the writer's.
  checkpointer_ = std::make_unique<Connection>(path, busyTimeoutMs);
  sqlite3_wal_hook(writer_->db(), &SqliteStore::walGrew, this);
  checkpointThread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sqlite-ckpt");
    checkpointLoop();
  });
  struct stat st {};
  // The file's identity, remembered so that ready() notices when the path leads to another file
  // than the one held open.
  if (::stat(path.c_str(), &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  syncThread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sqlite-sync");
    syncLoop();
  });
  // Started last, when the threads it hands work to are there.
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sqlite-writer");
    writerLoop();
  });
}

SqliteStore::~SqliteStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The threads end in the order of the work: the writer first empties its queue and may still
  // hand over batches and wake the checkpointer, then the syncer answers what it was given.
  // Stopping the syncer earlier would leave committed jobs without an answer.
  thread_.join();
  {
    std::lock_guard lock(syncMutex_);
    syncStop_ = true;
  }
  syncWake_.notify_all();
  syncThread_.join();
  // Closed after the join, as the sync thread is the one that uses this descriptor.
  if (walFd_ >= 0) ::close(walFd_);
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointStop_ = true;
  }
  checkpointWake_.notify_all();
  checkpointThread_.join();
}

// Called by the writer after each commit, in place of SQLite's own checkpoint at 1000 pages,
// which would copy the pages and sync the database inside that commit.
int SqliteStore::walGrew(void* self, sqlite3* db, const char*, int pages) {
  auto& store = *static_cast<SqliteStore*>(self);
  // PASSIVE copies what it can without waiting for readers, so the commit is slowed by the copying
  // alone.
  if (pages >= kWalPagesAtMost) {
    // The checkpointer cannot keep up (or a reader holds it back): the writer helps, so that
    // the WAL stays bounded.
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (pages >= kWalPagesToCheckpoint) {
    bool wake = false;
    {
      std::lock_guard lock(store.checkpointMutex_);
      // Wakes the checkpointer for the first request; further commits find the flag set and leave
      // it be.
      wake = !store.checkpointDue_;
      store.checkpointDue_ = true;
    }
    if (wake) store.checkpointWake_.notify_one();
  }
  // An error returned from here would come back as the error of the COMMIT that called it.
  return SQLITE_OK;
}

void SqliteStore::checkpointLoop() {
  std::unique_lock lock(checkpointMutex_);
  while (true) {
    checkpointWake_.wait(lock, [&] { return checkpointStop_ || checkpointDue_; });
    // Checked before the flag, so a checkpoint still due is skipped at the end.
    if (checkpointStop_) return;
    // Cleared before the copy, not after it: growth reported meanwhile then asks for another
    // round.
    checkpointDue_ = false;
    // Released for the copy, as the writer takes this mutex inside its commits.
    lock.unlock();
    sqlite3_wal_checkpoint_v2(checkpointer_->db(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                              nullptr);
    lock.lock();
  }
}

// For two kinds the list becomes (?, ?), which makes four values to bind: device, both kinds,
// since. The amounts are summed from `since` on, that moment included.
std::string SqliteStore::sumSinceSql(std::size_t kinds) {
  std::string sql = "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE device = ? AND kind IN (";
  for (std::size_t i = 0; i < kinds; ++i) sql += i ? ", ?" : "?";
  return sql + ") AND created_at >= ?";
}

// Waits until the job is durable or has failed, which also keeps the references captured below
// valid. It must not be called from a work or a `done`: those run on the threads that would have
// to answer it.
bool SqliteStore::run(const std::function<bool(StoreTx&)>& work) {
  std::promise<bool> result;
  auto done = result.get_future();
  submit([&work](StoreTx& tx) { return work(tx); }, [&result](bool ok) { result.set_value(ok); });
  return done.get();
}

void SqliteStore::submit(std::function<bool(StoreTx&)> work, std::function<void(bool)> done) {
  Job job{std::move(work), std::move(done)};
  job.times = stages::submitting();
  {
    std::lock_guard lock(mutex_);
    // After a failed sync no new job is accepted, as none could be made durable.
    if (!stopping_ && !syncFailed_.load()) {
      queue_.push_back(std::move(job));
      // A moved-from function may hold anything, so it is emptied by hand: a `done` still set
      // below then means that the job was refused. It is called after the lock is released.
      job.done = nullptr;
    }
  }
  if (job.done) {
    job.done(false);
    return;
  }
  wake_.notify_one();
}

// Collects, runs and commits batches. A work that returns false is rolled back and still answered
// with true, as the storage did its part; a failed COMMIT answers the whole batch with false.
void SqliteStore::writerLoop() {
  std::vector<Job> batch;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and every job has been answered
    }
    bool committed = false;
    // Lets ready() see how long the current batch has been open; 0 again once it has ended.
    batchSince_.store(steadyMs());
    try {
      // Takes the write lock at the start, so no job finds the database locked halfway through. If
      // this fails, no job has been taken from the queue yet, and the loop tries again.
      step(*writer_, "BEGIN IMMEDIATE");
      // Whatever waits is taken; then, while the last batch's sync is still on the disk, what
      // arrives joins this transaction too, as it could not be made durable any sooner.
      for (std::size_t ran = 0;;) {
        {
          std::unique_lock lock(mutex_);
          // The first round takes what is there without waiting. Later rounds wait for more jobs
          // or for the end of the sync, which closes the batch even if jobs are queued; those go
          // into the next one.
          if (ran > 0) {
            wake_.wait(lock, [&] { return !syncing_ || stopping_ || !queue_.empty(); });
            if (!syncing_ || stopping_) break;
          }
          // A full batch is committed without waiting for the sync, so the transaction cannot grow
          // without bound.
          while (!queue_.empty() && batch.size() < maxBatch_) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
            stages::mark(batch.back().times, stages::kBatched);
          }
        }
        // Goes on from where the last round stopped. The reference is taken anew for each job, as
        // adding to the vector may have moved the earlier ones.
        for (; ran < batch.size(); ++ran) {
          Job& job = batch[ran];
          // The savepoint lets one job be undone while the others of the transaction stay.
          step(*writer_, "SAVEPOINT job");
          SqliteTx tx(*writer_);
          bool keep = false;
          try {
            keep = job.work(tx);
          } catch (const StoreError&) {
            job.storageOk = false;
          }
          // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE below is
          // needed in both cases.
          if (!keep) step(*writer_, "ROLLBACK TO job");
          step(*writer_, "RELEASE job");
          stages::mark(job.times, stages::kRan);
        }
        if (batch.size() >= maxBatch_) break;
      }
      const std::int64_t begun = stages::enabled() ? stages::now() : 0;
      step(*writer_, "COMMIT");
      if (begun) stages::committed(stages::now() - begun, batch.size());
      committed = true;
    } catch (const StoreError&) {
      // Called directly so that its own failure is ignored: after a failed BEGIN there is no
      // transaction to roll back.
      sqlite3_exec(writer_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    batchSince_.store(0);
    for (Job& job : batch) {
      if (job.times) job.times->batch = static_cast<std::uint32_t>(batch.size());
    }
    if (committed) {
      {
        // The same order of the two locks as the syncer's.
        std::lock_guard syncLock(syncMutex_);
        // Appended, not assigned: batches committed while a sync is running gather here, and the
        // next sync covers them together.
        for (Job& job : batch) unsynced_.push_back(std::move(job));
        std::lock_guard lock(mutex_);
        // Set while syncMutex_ is still held. Otherwise the syncer could find its list empty and
        // clear the flag although this batch is waiting.
        syncing_ = true;
      }
      syncWake_.notify_one();
    } else {
      for (Job& job : batch) job.done(false);
    }
    batch.clear();
  }
}

// Syncs the WAL once for whatever has been committed, then answers those jobs. The `done` calls
// run on this thread, so a slow one delays the next sync.
void SqliteStore::syncLoop() {
  std::vector<Job> synced;
  std::unique_lock lock(syncMutex_);
  while (true) {
    syncWake_.wait(lock, [&] { return syncStop_ || !unsynced_.empty(); });
    if (unsynced_.empty()) return;  // stopping, and every job has been answered
    // Both vectors keep their memory through the swap and are used in turn.
    synced.swap(unsynced_);
    lock.unlock();
    syncSince_.store(steadyMs());
    const std::int64_t begun = stages::enabled() ? stages::now() : 0;
    // A failed sync is final: the kernel may have given up the pages it could not write, so a
    // later sync could succeed without them. From then on jobs are answered with false.
    const bool ok = !syncFailed_.load() && syncWal();
    if (!ok) syncFailed_.store(true);
    if (begun) stages::synced(stages::now() - begun, synced.size());
    syncSince_.store(0);
    for (Job& job : synced) {
      stages::mark(job.times, stages::kDurable);
      job.done(ok && job.storageOk);
    }
    synced.clear();
    lock.lock();
    // A batch that came in during the answers keeps syncing_ set, and the loop turns to it at
    // once.
    if (unsynced_.empty()) {
      // The disk is free: the writer commits what it holds at once.
      {
        std::lock_guard writerLock(mutex_);
        syncing_ = false;
      }
      wake_.notify_one();
    }
  }
}

bool SqliteStore::syncWal() {
  // The WAL SQLite writes to: the same file for as long as a connection is open, checked all
  // the same, as a sync of any other file would make nothing durable.
  const std::string wal = path_ + "-wal";
  struct stat named {};
  struct stat held {};
  // Device and inode together identify a file; a WAL removed or replaced under the same name fails
  // the comparison and is opened anew.
  if (walFd_ >= 0 && (::stat(wal.c_str(), &named) != 0 || ::fstat(walFd_, &held) != 0 ||
                      named.st_dev != held.st_dev || named.st_ino != held.st_ino)) {
    ::close(walFd_);
    walFd_ = -1;
  }
  if (walFd_ < 0) {
    walFd_ = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
    if (walFd_ < 0) return false;
    // A WAL newly made: its entry in the folder must be on the disk as well.
    const auto slash = path_.rfind('/');
    // For data/coin.db this is data/, and for a bare coin.db the current directory.
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool dirSynced = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    // The descriptor is not kept, as a later call would take a kept one to mean that the folder
    // had been synced.
    if (!dirSynced) {
      ::close(walFd_);
      walFd_ = -1;
      return false;
    }
  }
  // Writes out the data and the file size needed to read it back, but not mere timestamps, which
  // saves a disk write.
  return ::fdatasync(walFd_) == 0;
}

// Passes when the file is still the one opened, no sync has failed, neither thread is stuck and a
// read succeeds.
bool SqliteStore::ready(std::chrono::milliseconds timeout) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_ ||
      ::access(path_.c_str(), R_OK | W_OK) != 0) {
    return false;
  }
  if (syncFailed_.load()) return false;
  for (const std::int64_t since : {batchSince_.load(), syncSince_.load()}) {
    // With a timeout of 500 ms, a batch or sync begun 700 ms ago fails the check, while an idle
    // thread's 0 is passed over.
    if (since != 0 && steadyMs() - since > timeout.count()) return false;
  }
  // Polled rather than a timed lock: the sanitizers know the plain mutex's calls.
  std::unique_lock lock(readerMutex_, std::defer_lock);
  for (const auto end = std::chrono::steady_clock::now() + timeout; !lock.try_lock();) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  try {
    // Reads at most one row of the table, so its size does not matter. COUNT yields a row even for
    // an empty table, so step() is true whenever the read works.
    Query q(*reader_, "SELECT COUNT(*) FROM (SELECT 1 FROM balances LIMIT 1)");
    return q.step();
  } catch (const StoreError&) {
    return false;
  }
}

// Copies a database that may be in use into `to`, replacing what that database held. On failure it
// returns false with the reason in `error`.
bool SqliteStore::backup(const std::string& from, const std::string& to, std::string& error) {
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  // Every way out from here on passes through this, which closes both handles; closing a null one
  // does nothing.
  auto finish = [&](bool ok) {
    if (!ok && error.empty()) error = "out of memory";
    sqlite3_close(source);
    sqlite3_close(target);
    return ok;
  };
  if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = "cannot open " + from + ": " + (source ? sqlite3_errmsg(source) : "");
    return finish(false);
  }
  if (sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    error = "cannot create " + to + ": " + (target ? sqlite3_errmsg(target) : "");
    return finish(false);
  }
  sqlite3_busy_timeout(source, 5000);
  sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
  if (!copy) {
    // SQLite leaves the error of a failed backup start in the target's handle.
    error = sqlite3_errmsg(target);
    return finish(false);
  }
  // A few pages at a time, so that the servers' commits go on between the steps.
  int rc = SQLITE_OK;
  while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    // 256 pages at a step. OK means that more remain, DONE ends the loop, and a busy or locked
    // database is tried again after 20 ms, however often that takes. If another process changes
    // the source between steps, SQLite starts the copy over by itself.
    rc = sqlite3_backup_step(copy, 256);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
  }
  // Must come before the handles are closed, and is needed after a failed step too.
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) {
    error = sqlite3_errstr(rc);
    return finish(false);
  }
  return finish(true);
}

std::vector<LedgerEntry> SqliteStore::ledger(const std::string& device) {
  // Declared before the query, so that the statement is reset before the lock is released. The
  // reader sees committed batches, which can include jobs that are still waiting for their sync
  // and answer.
  std::lock_guard lock(readerMutex_);
  Query q(*reader_,
          "SELECT id, device, kind, event, amount, request_id, created_at FROM ledger"
          " WHERE device = ? ORDER BY id");
  q.bind(device);
  std::vector<LedgerEntry> out;
  while (q.step()) {
    out.push_back(
        {q.integer(0), q.text(1), q.text(2), q.text(3), q.integer(4), q.text(5), q.integer(6)});
  }
  return out;
}

std::int64_t SqliteStore::balance(const std::string& device) {
  std::lock_guard lock(readerMutex_);
  Query q(*reader_, "SELECT balance FROM balances WHERE device = ?");
  q.bind(device);
  // No row means a device without entries so far, reported as 0.
  return q.step() ? q.integer(0) : 0;
}

std::vector<std::string> SqliteStore::inconsistentDevices() {
  std::lock_guard lock(readerMutex_);
  // Two kinds of faults are joined: balances that differ from the sum of their entries, a missing
  // sum counting as 0, and devices with entries but no balance row. UNION lists each device once.
  Query q(*reader_,
          "SELECT b.device FROM balances b LEFT JOIN"
          " (SELECT device, SUM(amount) AS total FROM ledger GROUP BY device) l"
          " ON l.device = b.device WHERE COALESCE(l.total, 0) != b.balance"
          " UNION SELECT l.device FROM (SELECT device FROM ledger GROUP BY device) l"
          " WHERE l.device NOT IN (SELECT device FROM balances)");
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.text(0));
  return out;
}

}  // namespace coin
