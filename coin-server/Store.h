#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace coin {

struct LedgerEntry {
  std::int64_t id = 0;
  std::string device;
  std::string kind;   // "movie", "review", "offerwall", "spend", "purchase"
  std::string event;  // the event text of the request
  std::int64_t amount = 0;
  std::string requestId;
  std::int64_t time = 0;
};

struct SequenceRow {
  std::string device;
  std::string productId;
};

struct PurchaseRow {
  std::string device;
  std::string productId;
  std::string seqId;
};

// The offset from UTC a device's clock was found in, and when it was last seen in it.
struct DeviceClock {
  std::int64_t offset = 0;
  std::int64_t seenAt = 0;
};

// What expires: replay keys, purchase sequences begun, and the zones of devices not seen.
enum class Expiring { kRequests, kSequences, kClocks };

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The operations a request may make inside one transaction. Every method may throw StoreError;
// the transaction is then rolled back.
class StoreTx {
 public:
  virtual ~StoreTx() = default;
  // The device's balance (0 for a new device); holds the device's row for the rest of the
  // transaction where the engine locks rows.
  virtual std::int64_t lockBalance(const std::string& device) = 0;
  // Records a replay key; false when it is there already.
  virtual bool claimRequest(const std::string& key, std::int64_t now) = 0;
  virtual std::optional<std::int64_t> lastEntryTime(const std::string& device,
                                                    const std::string& kind) = 0;
  // The sum of the device's rows of any of `kinds` since `since`, in one read of the index.
  virtual std::int64_t sumSince(const std::string& device, const std::vector<std::string>& kinds,
                                std::int64_t since) = 0;
  // The times of the device's rows of one kind since `since`, oldest first (read from an
  // index, so the cost follows the rows returned, not the device's history).
  virtual std::vector<std::int64_t> entryTimesSince(const std::string& device,
                                                    const std::string& kind,
                                                    std::int64_t since) = 0;
  // Adds the row and moves the balance by its amount; returns the row's id.
  virtual std::int64_t addEntry(const LedgerEntry& entry) = 0;
  virtual void addSequence(const std::string& seqId, const SequenceRow& row, std::int64_t now) = 0;
  virtual std::optional<SequenceRow> findSequence(const std::string& seqId) = 0;
  virtual std::optional<PurchaseRow> findPurchase(const std::string& transactionId) = 0;
  // Records a credited purchase; false when its transaction id or sequence id was used before.
  virtual bool claimPurchase(const std::string& transactionId, const PurchaseRow& row,
                             std::int64_t now) = 0;
  // Forgets up to `limit` rows of `what` older than `before`; how many it forgot.
  virtual std::size_t forgetBefore(Expiring what, std::int64_t before, std::size_t limit) = 0;
  virtual std::optional<DeviceClock> deviceClock(const std::string& device) = 0;
  virtual void holdDeviceClock(const std::string& device, const DeviceClock& clock) = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  // Runs `work` as one transaction: its changes are kept when it returns true and are durable
  // when run() returns true. false from run(): the storage failed and nothing was kept; the
  // work may then have run and must not be trusted. An engine may run `work` again when the
  // database could not serialise it; only the last run counts, so `work` sets everything it
  // reports afresh.
  virtual bool run(const std::function<bool(StoreTx&)>& work) = 0;
  // run() without waiting for it: `done` is called with what run() returns, on a thread of the
  // engine's, perhaps before submit() returns. Every submitted job is done before the store is
  // destroyed. This one runs both at once on the caller's thread.
  virtual void submit(std::function<bool(StoreTx&)> work, std::function<void(bool)> done) {
    done(run(work));
  }
  virtual std::vector<LedgerEntry> ledger(const std::string& device) = 0;
  virtual std::int64_t balance(const std::string& device) = 0;
  // Devices whose balance differs from the sum of their ledger (empty when all agree).
  virtual std::vector<std::string> inconsistentDevices() = 0;
  // True when the database answers within `timeout`; never waits much longer.
  virtual bool ready(std::chrono::milliseconds timeout) = 0;
};

}  // namespace coin
