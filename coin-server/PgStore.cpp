/*
 * Runs ledger work as PostgreSQL transactions over a bounded pool of connections, each driven
 * through libpq's non-blocking calls with a deadline. run() borrows a connection, brackets the
 * caller's work between BEGIN and COMMIT or ROLLBACK, and repeats the whole when the database
 * reports a collision; submit() queues the same for a runner thread. The work reaches the tables
 * through a transaction object that borrows the connection for one attempt. mutex_ guards the
 * pool's counts and idle list, jobsMutex_ the job queue, probeMutex_ the health check's own
 * connection. Database failures travel as StoreError and become a plain false at run().
 */
#include "coin-server/PgStore.h"

#include <libpq-fe.h>

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <thread>

namespace coin {

namespace {

// Created under an advisory lock: processes starting together would otherwise race on the
// catalogue.
constexpr const char* kSchema = R"sql(
BEGIN;
SET LOCAL client_min_messages = warning;
SELECT pg_advisory_xact_lock(727410901);
CREATE TABLE IF NOT EXISTS balances (
  device TEXT PRIMARY KEY,
  balance BIGINT NOT NULL CHECK (balance >= 0)
);
CREATE TABLE IF NOT EXISTS ledger (
  id BIGSERIAL PRIMARY KEY,
  device TEXT NOT NULL,
  kind TEXT NOT NULL,
  event TEXT NOT NULL,
  amount BIGINT NOT NULL,
  request_id TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
-- The rules read a device's rows of one kind since a time, amounts included: from the index
-- alone, so that a long history costs nothing.
CREATE INDEX IF NOT EXISTS ledger_sums ON ledger (device, kind, created_at) INCLUDE (amount);
DROP INDEX IF EXISTS ledger_by_kind;
CREATE UNIQUE INDEX IF NOT EXISTS ledger_review_once ON ledger (device) WHERE kind = 'review';
CREATE TABLE IF NOT EXISTS requests (
  key TEXT PRIMARY KEY,
  created_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS requests_by_time ON requests (created_at);
CREATE TABLE IF NOT EXISTS sequences (
  seq_id TEXT PRIMARY KEY,
  device TEXT NOT NULL,
  product_id TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS device_clocks (
  device TEXT PRIMARY KEY,
  utc_offset BIGINT NOT NULL,
  seen_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS device_clocks_by_time ON device_clocks (seen_at);
CREATE INDEX IF NOT EXISTS sequences_by_time ON sequences (created_at);
CREATE TABLE IF NOT EXISTS purchases (
  transaction_id TEXT PRIMARY KEY,
  seq_id TEXT NOT NULL UNIQUE,
  device TEXT NOT NULL,
  product_id TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
COMMIT;
)sql";

using Clock = std::chrono::steady_clock;
// PostgreSQL's built-in type ids for text and int8. They are sent with each prepare, so the server
// takes the parameter types from here instead of inferring them.
constexpr Oid kTextOid = 25;
constexpr Oid kInt8Oid = 20;
constexpr int kMaxAttempts = 20;

// The database could not serialise the transaction: running it again may well succeed.
struct RetryError : StoreError {
  using StoreError::StoreError;
};

// A bound value. Texts go in binary form with their length, so that a NUL inside one is
// refused by the server instead of cutting the text short; integers go as decimal text.
struct Param {
  // Keeps a pointer to the caller's string, not a copy: the string must outlive the query() call
  // it is passed to.
  Param(const std::string& t) : text(&t) {}  // NOLINT: implicit on purpose
  Param(std::int64_t v) : number(std::to_string(v)) {}
  // Null marks an integer, whose digits are then in `number`; query() picks the wire format by
  // this.
  const std::string* text = nullptr;
  std::string number;
};

// Owns one libpq result and clears it once; copying is barred because two owners would clear it
// twice.
struct Result {
  explicit Result(PGresult* result) : r(result) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  int rows() const { return PQntuples(r); }
  // To be asked before integer() where a column may be NULL: libpq gives an empty text for NULL,
  // which would read as 0.
  bool isNull(int row, int column) const { return PQgetisnull(r, row, column) != 0; }
  std::string text(int row, int column) const {
    return {PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column))};
  }
  // query() asks for results in text format, so a number arrives as decimal digits and is parsed
  // here.
  std::int64_t integer(int row, int column) const {
    return std::strtoll(PQgetvalue(r, row, column), nullptr, 10);
  }
  // Rows an INSERT, UPDATE or DELETE touched.
  long changed() const { return std::strtol(PQcmdTuples(r), nullptr, 10); }
  // May be null when libpq had no result to give; check() counts that as a failure.
  PGresult* r;
};

}  // namespace

// One libpq connection with its prepared statements. It has no lock of its own: the pool lends it
// to one user at a time, and the probe's is used under probeMutex_. Once broken() is true it is of
// no more use and has to be dropped.
class PgStore::Connection {
 public:
  // Connects within `timeoutMs`; each statement afterwards has as long to answer, on the
  // server's clock (statement_timeout) and on ours, so that a frozen server is noticed too.
  Connection(const std::string& conninfo, int timeoutMs)
      : conn_(PQconnectStart(conninfo.c_str())), timeoutMs_(timeoutMs) {
    // One deadline covers the whole handshake, however many round trips it takes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) fail("cannot connect to PostgreSQL: ");
    // libpq wants the first wait after PQconnectStart to be for writing, as if PQconnectPoll had
    // just asked for that.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
      if (state == PGRES_POLLING_FAILED) fail("cannot connect to PostgreSQL: ");
      if (!waitFor(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
        fail("PostgreSQL did not answer in time: ");
      }
      state = PQconnectPoll(conn_);
    }
    // The server's notices (a shutdown's warning) are no log lines of ours.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // Set for the session, so it also bounds the prepared statements that query() runs later.
    command(("SET statement_timeout = " + std::to_string(timeoutMs)).c_str());
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Our own flag covers what libpq cannot see, such as an answer that is overdue but may still
  // arrive on a socket that looks healthy.
  bool broken() const { return broken_ || PQstatus(conn_) != CONNECTION_OK; }
  // Anything but idle counts, a failed transaction and a statement still running included, so that
  // give() does not pool a connection in such a state.
  bool inTransaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

  // Fixed statements of our own only; request data always goes through query().
  // `patience`: how many statement deadlines the whole text may take.
  void command(const char* sql, const char* expectedStatus = nullptr, int patience = 1) {
    // Sent by the simple protocol, which accepts several statements in one text, as kSchema needs;
    // a prepared statement holds just one.
    if (!PQsendQuery(conn_, sql)) lose();
    Result r(collect(patience));
    check(r);
    if (expectedStatus && std::strcmp(PQcmdStatus(r.r), expectedStatus) != 0) {
      throw StoreError(std::string("\"") + sql + "\" ended as " + PQcmdStatus(r.r));
    }
  }
  void rollbackQuietly() {
    // Nothing to undo on a lost connection or outside a transaction, so this may be called after a
    // COMMIT as well.
    if (broken() || !inTransaction()) return;
    try {
      command("ROLLBACK");
    } catch (const StoreError&) {
      // Recorded rather than thrown, as run() calls this from a destructor. The flag makes give()
      // close the connection, and the server then drops the transaction itself.
      broken_ = true;
    }
  }

  // A prepared statement (prepared on this connection at its first use) with bound values.
  std::unique_ptr<Result> query(const char* sql, std::initializer_list<Param> params) {
    // These arrays hold pointers into `params` and the caller's strings, all of which live until
    // the call returns.
    const std::size_t n = params.size();
    std::vector<const char*> values(n);
    std::vector<int> lengths(n), formats(n);
    std::vector<Oid> types(n);
    std::size_t i = 0;
    for (const Param& p : params) {
      if (p.text) {
        values[i] = p.text->data();
        lengths[i] = static_cast<int>(p.text->size());
        formats[i] = 1;
        types[i] = kTextOid;
      } else {
        // Length and format stay 0 here: in text format libpq reads up to the terminating NUL and
        // ignores the length.
        values[i] = p.number.c_str();
        types[i] = kInt8Oid;
      }
      ++i;
    }
    // The first use of a text on a connection costs one more round trip, with a deadline of its
    // own.
    const std::string& name = prepare(sql, types);
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(n), values.data(),
                             lengths.data(), formats.data(), 0)) {
      lose();
    }
    // Owned before it is checked, so that a failed result is freed when check() throws.
    auto r = std::make_unique<Result>(collect(1));
    check(*r);
    return r;
  }

 private:
  // Finds the server-side name for a statement text, preparing it on a miss. The parameter types
  // of the first use stay with the name, so later uses of the same text must pass the same kinds
  // of values in the same order.
  const std::string& prepare(const char* sql, const std::vector<Oid>& types) {
    const auto it = prepared_.find(sql);
    if (it != prepared_.end()) return it->second;
    // Names count up with the map: the first text becomes s0, the third s2. Entries are not
    // removed, so no name is given twice.
    std::string name = std::to_string(prepared_.size());
    name.insert(0, 1, 's');
    if (!PQsendPrepare(conn_, name.c_str(), sql, static_cast<int>(types.size()), types.data())) {
      lose();
    }
    Result r(collect(1));
    check(r);
    // Entered once the server has accepted it; a refused text leaves the map as it was and is
    // prepared again at the next use.
    return prepared_.emplace(sql, name).first->second;
  }

  [[noreturn]] void fail(const char* what) {
    std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!why.empty() && why.back() == '\n') why.pop_back();
    // For the constructor: an object whose constructor throws gets no destructor call, so the
    // handle is closed here, after its message was copied.
    PQfinish(conn_);
    conn_ = nullptr;
    throw StoreError(what + why);
  }
  [[noreturn]] void lose() {
    // Unlike fail(), this leaves the handle to the destructor, since the object is complete and
    // its owner still holds it.
    broken_ = true;
    std::string why = PQerrorMessage(conn_);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    throw StoreError(why.empty() ? "the database connection was lost" : why);
  }

  // Waits until the socket is ready for `events`; false at the deadline.
  bool waitFor(short events, Clock::time_point deadline) {
    while (true) {
      // Worked out afresh in each round, so that a wait interrupted by a signal does not start its
      // full time again.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      // The socket is asked for each time, as libpq may change it between two steps of connecting.
      pollfd p{PQsocket(conn_), events, 0};
      const int n = ::poll(&p, 1, static_cast<int>(left));
      // An error or hang-up on the socket counts as ready too; the libpq call that follows finds
      // out and reports it.
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
  }

  // The results of what was sent: the first failed one, else the last. A connection whose
  // server stays silent past the deadline is given up, so that no request hangs on it.
  PGresult* collect(int patience) {
    // The extra 200 ms let the server's own timeout speak first: with 800 ms and a patience of 1
    // the server cancels at 800, and we give up at 1000.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_ * patience + 200);
    PGresult* kept = nullptr;
    while (true) {
      // PQgetResult would block while libpq is busy, past any deadline, so input is read here
      // until it can answer at once.
      while (PQisBusy(conn_)) {
        if (!waitFor(POLLIN, deadline)) {
          PQclear(kept);
          // The late answer could still come and be taken for that of the next statement, so the
          // connection must not be used again.
          broken_ = true;
          throw StoreError("PostgreSQL did not answer in time");
        }
        if (!PQconsumeInput(conn_)) {
          PQclear(kept);
          lose();
        }
      }
      PGresult* r = PQgetResult(conn_);
      // Null marks the end of the answers. libpq refuses the next statement until it has been
      // read, so the loop does not stop at the first failure.
      if (!r) return kept;
      const ExecStatusType status = PQresultStatus(r);
      const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
      const bool keptFailed = kept && PQresultStatus(kept) != PGRES_COMMAND_OK &&
                              PQresultStatus(kept) != PGRES_TUPLES_OK;
      // Of the results fine, failed, fine, the second replaces the first and the third is dropped:
      // the caller learns of the failure.
      if (keptFailed && !failed) {
        PQclear(r);
      } else if (!keptFailed) {
        PQclear(kept);
        kept = r;
      } else {
        PQclear(r);
      }
    }
  }

  void check(const Result& r) {
    // No result at all is treated as fatal, with the connection's message as the reason.
    const ExecStatusType status = r.r ? PQresultStatus(r.r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = r.r ? PQresultErrorField(r.r, PG_DIAG_SQLSTATE) : nullptr;
    std::string why = PQerrorMessage(conn_);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    // SQLSTATE 40001 is a serialisation failure and 40P01 a deadlock. RetryError is itself a
    // StoreError, so a handler for it has to stand before the general one, as in run().
    if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) {
      throw RetryError(why);
    }
    throw StoreError(why);
  }

  PGconn* conn_;
  int timeoutMs_;
  bool broken_ = false;
  // From statement text to its name on the server. The names belong to this session and outlive a
  // rollback, so the map stays right across transactions and ends with the connection.
  std::map<std::string, std::string> prepared_;
};

namespace {

// The tables as one attempt of run() sees them. It neither begins nor ends the transaction, and a
// StoreError from its methods is meant to reach run(), which rolls back or tries again.
class PgTx final : public StoreTx {
 public:
  explicit PgTx(PgStore::Connection& c) : c_(c) {}

  // Locks the device's row until the transaction ends and returns its balance. Of two first
  // requests for a new device, the second one's INSERT waits for the first to commit, then inserts
  // nothing, and the SELECT after it reads the balance the first one left.
  std::int64_t lockBalance(const std::string& device) override {
    const char* select = "SELECT balance FROM balances WHERE device = $1 FOR UPDATE";
    {
      const auto r = c_.query(select, {device});
      if (r->rows() == 1) return r->integer(0, 0);
    }
    // A row of its own even for a new device, so that its checks wait for each other too.
    c_.query(
        "INSERT INTO balances (device, balance) VALUES ($1, 0) ON CONFLICT (device) DO NOTHING",
        {device});
    const auto r = c_.query(select, {device});
    // Nothing in this file deletes from balances, so a row missing right after the INSERT is an
    // error and not a zero.
    if (r->rows() != 1) throw StoreError("balance row vanished");
    return r->integer(0, 0);
  }
  // True for the first claim of a key. While another transaction holds the same key uncommitted,
  // the INSERT waits: its commit makes this false, its rollback makes this true.
  bool claimRequest(const std::string& key, std::int64_t now) override {
    return c_.query("INSERT INTO requests (key, created_at) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                    {key, now})
               ->changed() == 1;
  }
  std::optional<std::int64_t> lastEntryTime(const std::string& device,
                                            const std::string& kind) override {
    const auto r = c_.query("SELECT MAX(created_at) FROM ledger WHERE device = $1 AND kind = $2",
                            {device, kind});
    // MAX gives one row even when nothing matches, with NULL in it; that is how a device without
    // such entries shows.
    if (r->rows() != 1 || r->isNull(0, 0)) return std::nullopt;
    return r->integer(0, 0);
  }
  std::int64_t sumSince(const std::string& device, const std::vector<std::string>& kinds,
                        std::int64_t since) override {
    // The kinds as one text[] parameter, each element quoted.
    std::string array = "{";
    // Kinds ab and c"d become {"ab","c\"d"}. Without the backslash, a quote inside a kind would
    // end its element early.
    for (const std::string& kind : kinds) {
      // Longer than the opening brace means that an element is already there and needs a comma
      // after it.
      if (array.size() > 1) array += ',';
      array += '"';
      for (const char ch : kind) {
        if (ch == '"' || ch == '\\') array += '\\';
        array += ch;
      }
      array += '"';
    }
    array += '}';
    // SUM over BIGINT yields NUMERIC in PostgreSQL, hence the cast back. No kinds give the array
    // {}, which matches no row, and COALESCE turns the missing sum into 0.
    const auto r = c_.query(
        "SELECT COALESCE(SUM(amount), 0)::BIGINT FROM ledger"
        " WHERE device = $1 AND kind = ANY($2::TEXT[]) AND created_at >= $3",
        {device, array, since});
    return r->rows() == 1 ? r->integer(0, 0) : 0;
  }
  std::vector<std::int64_t> entryTimesSince(const std::string& device, const std::string& kind,
                                            std::int64_t since) override {
    const auto r = c_.query(
        "SELECT created_at FROM ledger WHERE device = $1 AND kind = $2 AND created_at >= $3"
        " ORDER BY created_at",
        {device, kind, since});
    std::vector<std::int64_t> times;
    for (int row = 0; row < r->rows(); ++row) times.push_back(r->integer(row, 0));
    return times;
  }
  // Writes the ledger row and moves the balance in one transaction, so that the balance stays the
  // sum of the device's amounts, which inconsistentDevices() compares. An amount that would take
  // the balance below zero, such as -50 on 30, breaks the table's CHECK and throws.
  std::int64_t addEntry(const LedgerEntry& e) override {
    std::int64_t id = 0;
    {
      const auto r = c_.query(
          "INSERT INTO ledger (device, kind, event, amount, request_id, created_at)"
          " VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
          {e.device, e.kind, e.event, e.amount, e.requestId, e.time});
      id = r->integer(0, 0);
    }
    // An update first: the check on the balance would also see the proposed row of an upsert.
    if (c_.query("UPDATE balances SET balance = balance + $1 WHERE device = $2",
                 {e.amount, e.device})
            ->changed() == 0) {
      // Reached when no balance row exists, as when lockBalance() was not called before for a new
      // device.
      c_.query("INSERT INTO balances (device, balance) VALUES ($1, $2)", {e.device, e.amount});
    }
    return id;
  }
  void addSequence(const std::string& seqId, const SequenceRow& row, std::int64_t now) override {
    if (c_.query("INSERT INTO sequences (seq_id, device, product_id, created_at)"
                 " VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
                 {seqId, row.device, row.productId, now})
            ->changed() != 1) {
      // Thrown rather than returned, so that the transaction does not go on with an id that
      // belongs to another row.
      throw StoreError("sequence id taken");
    }
  }
  std::optional<SequenceRow> findSequence(const std::string& seqId) override {
    const auto r = c_.query("SELECT device, product_id FROM sequences WHERE seq_id = $1", {seqId});
    if (r->rows() != 1) return std::nullopt;
    return SequenceRow{r->text(0, 0), r->text(0, 1)};
  }
  std::optional<PurchaseRow> findPurchase(const std::string& transactionId) override {
    const auto r =
        c_.query("SELECT device, product_id, seq_id FROM purchases WHERE transaction_id = $1",
                 {transactionId});
    if (r->rows() != 1) return std::nullopt;
    return PurchaseRow{r->text(0, 0), r->text(0, 1), r->text(0, 2)};
  }
  bool claimPurchase(const std::string& transactionId, const PurchaseRow& row,
                     std::int64_t now) override {
    // Either unique key taken, by whichever transaction committed first, refuses the claim.
    return c_.query(
                 "INSERT INTO purchases (transaction_id, seq_id, device, product_id, created_at)"
                 " VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING",
                 {transactionId, row.seqId, row.device, row.productId, now})
               ->changed() == 1;
  }
  // Deletes at most `limit` rows strictly older than `before` and returns how many went.
  // PostgreSQL's DELETE takes no LIMIT, so the inner SELECT picks the rows by ctid, their physical
  // place, which holds within the one statement.
  std::size_t forgetBefore(Expiring what, std::int64_t before, std::size_t limit) override {
    const char* sql = what == Expiring::kRequests
                          ? "DELETE FROM requests WHERE ctid IN"
                            " (SELECT ctid FROM requests WHERE created_at < $1 LIMIT $2)"
                      : what == Expiring::kSequences
                          ? "DELETE FROM sequences WHERE ctid IN"
                            " (SELECT ctid FROM sequences WHERE created_at < $1 LIMIT $2)"
                          : "DELETE FROM device_clocks WHERE ctid IN"
                            " (SELECT ctid FROM device_clocks WHERE seen_at < $1 LIMIT $2)";
    return static_cast<std::size_t>(
        c_.query(sql, {before, static_cast<std::int64_t>(limit)})->changed());
  }
  std::optional<DeviceClock> deviceClock(const std::string& device) override {
    const auto r =
        c_.query("SELECT utc_offset, seen_at FROM device_clocks WHERE device = $1", {device});
    if (r->rows() != 1) return std::nullopt;
    return DeviceClock{r->integer(0, 0), r->integer(0, 1)};
  }
  void holdDeviceClock(const std::string& device, const DeviceClock& clock) override {
    c_.query(
        "INSERT INTO device_clocks (device, utc_offset, seen_at) VALUES ($1, $2, $3)"
        " ON CONFLICT (device) DO UPDATE SET utc_offset = excluded.utc_offset,"
        " seen_at = excluded.seen_at",
        {device, clock.offset, clock.seenAt});
  }

 private:
  PgStore::Connection& c_;
};

}  // namespace

// Tells a PostgreSQL address from other texts by its start: host=db is taken, as the letters end
// at the '='; coin.db is not, as they end at a dot.
bool isPostgresAddress(const std::string& url) {
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return true;
  // A key=value text: it starts with a keyword and its '='.
  std::size_t i = 0;
  // The cast matters: isalpha is undefined for the negative values a plain char can have.
  while (i < url.size() && (std::isalpha(static_cast<unsigned char>(url[i])) || url[i] == '_')) {
    ++i;
  }
  while (i < url.size() && url[i] == ' ') ++i;
  return i > 0 && i < url.size() && url[i] == '=';
}

PgStore::PgStore(const std::string& conninfo, std::size_t connections, int timeoutMs)
    : conninfo_(conninfo), capacity_(connections == 0 ? 1 : connections), timeoutMs_(timeoutMs) {
  // One connection is opened here, and it goes into the pool; the others are opened when take()
  // finds none idle.
  auto c = take();
  try {
    // Another process may be creating it at the same moment: it may take a while.
    c->command(kSchema, nullptr, 20);
  } catch (const StoreError&) {
    // The schema's own BEGIN may still be open. The connection is not given back: it closes as the
    // exception leaves.
    c->rollbackQuietly();
    throw;
  }
  give(std::move(c));
}

PgStore::~PgStore() {
  {
    std::lock_guard lock(jobsMutex_);
    jobsStop_ = true;
  }
  jobsWake_.notify_all();
  // Runners leave only once the queue is empty, so queued jobs are still run and answered. The
  // vector needs no lock here, as submit() adds no thread after jobsStop_ is set.
  for (auto& t : runners_) t.join();
}

void PgStore::submit(std::function<bool(StoreTx&)> work, std::function<void(bool)> done) {
  {
    std::lock_guard lock(jobsMutex_);
    if (jobsStop_) {
      done(false);
      return;
    }
    jobs_.push_back({std::move(work), std::move(done)});
    // Started as they are needed: a store only read by tools and tests has none.
    if (runners_.size() < capacity_ && runners_.size() < jobs_.size() + busyRunners_) {
      // Queued and running jobs are counted together: with two runners, both busy, and one job
      // queued, 2 < 1 + 2 starts a third; with one of them free, 2 < 1 + 1 is false and the free
      // one takes it.
      runners_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "pg-runner");
        std::unique_lock held(jobsMutex_);
        while (true) {
          jobsWake_.wait(held, [&] { return jobsStop_ || !jobs_.empty(); });
          if (jobs_.empty()) return;  // stopping, and every job is done
          Job job = std::move(jobs_.front());
          jobs_.pop_front();
          ++busyRunners_;
          held.unlock();
          // Run without the lock, so that others can queue and take jobs meanwhile. `done` is
          // called on this thread, and an exception that leaves it would end the process.
          job.done(run(job.work));
          held.lock();
          --busyRunners_;
        }
      });
    }
  }
  jobsWake_.notify_one();
}

// Lends an idle connection, else opens one if fewer than capacity_ exist, else waits for give().
// What it returns must go back through give(), or its place in open_ is lost.
std::unique_ptr<PgStore::Connection> PgStore::take() {
  {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, std::chrono::milliseconds(timeoutMs_),
                         [&] { return !idle_.empty() || open_ < capacity_; })) {
      throw StoreError("no database connection came free in time");
    }
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    // The place is counted before connecting, which happens outside the lock: others neither wait
    // for a slow handshake nor open more than capacity_ connections.
    ++open_;
  }
  try {
    return std::make_unique<Connection>(conninfo_, timeoutMs_);
  } catch (const StoreError&) {
    {
      std::lock_guard lock(mutex_);
      // Gives the counted place back, and the notify below lets a waiting thread try it.
      --open_;
    }
    freed_.notify_one();
    throw;
  }
}

void PgStore::give(std::unique_ptr<Connection> c) {
  {
    std::lock_guard lock(mutex_);
    // A connection left inside a transaction would hand its locks and changes to the next
    // borrower, so it is closed like a broken one.
    if (c->broken() || c->inTransaction()) {
      c.reset();  // a lost connection is opened afresh by the next take()
      --open_;
    } else {
      idle_.push_back(std::move(c));
    }
  }
  freed_.notify_one();
}

std::size_t PgStore::retries() const {
  std::lock_guard lock(mutex_);
  return retries_;
}

// Returns whether the database did its part: true also when the work declined and was rolled back,
// false when no connection came, a statement failed or the collisions did not end. The work may be
// called once per attempt, up to kMaxAttempts times, so it must set its outputs afresh in each
// call.
bool PgStore::run(const std::function<bool(StoreTx&)>& work) {
  // One generator for each thread needs no lock, and the separate seeds keep threads from sleeping
  // in step.
  thread_local std::minstd_rand dice(std::random_device{}());
  enum class Ended { kDone, kFailed, kCollided, kStale };
  std::size_t stale = 0;
  for (int attempt = 1;; ++attempt) {
    // A lambda, so that the lease ends and the connection is back in the pool before the pause
    // between attempts.
    const Ended ended = [&] {
      std::unique_ptr<Connection> c;
      try {
        c = take();
      } catch (const StoreError&) {
        return Ended::kFailed;
      }
      // Hands the connection back whatever happens, rolled back when the work did not finish.
      struct Lease {
        PgStore& store;
        std::unique_ptr<Connection>& c;
        ~Lease() {
          c->rollbackQuietly();
          store.give(std::move(c));
        }
      } lease{*this, c};
      try {
        c->command("BEGIN");
      } catch (const StoreError&) {
        // A pooled connection that died with its server (a restart): nothing ran yet.
        return c->broken() ? Ended::kStale : Ended::kFailed;
      }
      try {
        PgTx tx(*c);
        if (work(tx)) {
          c->command("COMMIT", "COMMIT");  // an aborted transaction "commits" as ROLLBACK
        } else {
          c->command("ROLLBACK");
        }
        // Reached after the COMMIT and after the ROLLBACK of a declined work alike.
        return Ended::kDone;
      } catch (const RetryError&) {
        return Ended::kCollided;
      } catch (const StoreError&) {
        return Ended::kFailed;
      }
    }();
    // Each stale connection was closed by give(), so after a restart of the server a pool of 8 can
    // cost 8 such rounds; a ninth fails the request. They do not count as attempts.
    if (ended == Ended::kStale && ++stale <= capacity_) {
      --attempt;
      continue;
    }
    if (ended != Ended::kCollided) return ended == Ended::kDone;
    if (attempt >= kMaxAttempts) return false;
    {
      std::lock_guard lock(mutex_);
      ++retries_;
    }
    // Apart, so that the transactions that collided do not collide again at once.
    const auto spread = std::minstd_rand::result_type{1} << std::min(attempt, 6);
    // The range doubles with each attempt up to the sixth: 0.5 to 1 ms after the first, 0.5 to 32
    // ms from the sixth on.
    std::this_thread::sleep_for(std::chrono::microseconds(500 * (1 + dice() % spread)));
  }
}

// Answers whether the database responds to a trivial statement. The connection is kept from call
// to call, so that most checks cost no handshake.
bool PgStore::ready(std::chrono::milliseconds timeout) {
  // A connection of its own: a pool busy with requests is no failing database.
  // Polled rather than a timed lock: the sanitizers know the plain mutex's calls.
  std::unique_lock lock(probeMutex_, std::defer_lock);
  for (const auto end = std::chrono::steady_clock::now() + timeout; !lock.try_lock();) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  try {
    if (!probe_ || probe_->broken()) {
      probe_.reset();
      probe_ = std::make_unique<Connection>(conninfo_, static_cast<int>(timeout.count()));
    }
    probe_->command("SELECT 1");
    return true;
  } catch (const StoreError&) {
    // Dropped on any failure, so that the next call connects afresh.
    probe_.reset();
    return false;
  }
}

// One SELECT outside a transaction, in the order in which ids were given. The rows are copied out
// before the connection goes back to the pool.
std::vector<LedgerEntry> PgStore::ledger(const std::string& device) {
  auto c = take();
  std::vector<LedgerEntry> out;
  try {
    const auto r = c->query(
        "SELECT id, device, kind, event, amount, request_id, created_at FROM ledger"
        " WHERE device = $1 ORDER BY id",
        {device});
    for (int i = 0; i < r->rows(); ++i) {
      out.push_back({r->integer(i, 0), r->text(i, 1), r->text(i, 2), r->text(i, 3),
                     r->integer(i, 4), r->text(i, 5), r->integer(i, 6)});
    }
  } catch (const StoreError&) {
    // Also after a failure the connection must go back; give() closes it if it is broken.
    give(std::move(c));
    throw;
  }
  give(std::move(c));
  return out;
}

std::int64_t PgStore::balance(const std::string& device) {
  auto c = take();
  // Stays 0 for a device without a row.
  std::int64_t out = 0;
  try {
    const auto r = c->query("SELECT balance FROM balances WHERE device = $1", {device});
    if (r->rows() == 1) out = r->integer(0, 0);
  } catch (const StoreError&) {
    give(std::move(c));
    throw;
  }
  give(std::move(c));
  return out;
}

std::vector<std::string> PgStore::inconsistentDevices() {
  auto c = take();
  std::vector<std::string> out;
  try {
    // The first half finds balances that differ from the sum of their entries, such as 70 against
    // 100 and -40. COALESCE lets the zero rows that lockBalance() creates pass without entries.
    // The second half finds devices with entries but no balance row, which the join from balances
    // cannot show.
    const auto r = c->query(
        "SELECT b.device FROM balances b LEFT JOIN"
        " (SELECT device, SUM(amount) AS total FROM ledger GROUP BY device) l"
        " ON l.device = b.device WHERE COALESCE(l.total, 0) <> b.balance"
        " UNION SELECT l.device FROM (SELECT device FROM ledger GROUP BY device) l"
        " WHERE l.device NOT IN (SELECT device FROM balances)",
        {});
    for (int i = 0; i < r->rows(); ++i) out.push_back(r->text(i, 0));
  } catch (const StoreError&) {
    give(std::move(c));
    throw;
  }
  give(std::move(c));
  return out;
}

}  // namespace coin
