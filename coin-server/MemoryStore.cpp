/*
 * Runs each unit of work as a transaction over maps held in memory. The run method holds one mutex
 * for the whole callback and hands it a MemoryTx, whose writes hit the shared data at once while
 * most also queue a closure that reverses them. Committing means dropping those closures; a false
 * result or a StoreError plays them back. The read methods take the same mutex, which is not
 * recursive, so the callback must reach the data through its StoreTx and not through the store.
 */
#include "coin-server/MemoryStore.h"

#include <algorithm>

namespace coin {

namespace {

// Writes straight into the data and keeps what is needed to take each write back.
class MemoryTx final : public StoreTx {
 public:
  explicit MemoryTx(MemoryStore::Data& d) : d_(d) {}

  void rollback() {
    // Newest first, because each closure expects the state its own write left: addEntry's undo
    // pops the last ledger row, which is the right one only once later rows are gone.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    undo_.clear();
  }

  std::int64_t lockBalance(const std::string& device) override {
    // Needs no row lock of its own, since run holds the mutex until the transaction ends. An
    // unknown device reads as 0.
    const auto it = d_.balances.find(device);
    return it == d_.balances.end() ? 0 : it->second;
  }
  bool claimRequest(const std::string& key, std::int64_t now) override {
    // A key already present keeps its first time, and nothing is queued to undo.
    if (!d_.requests.emplace(key, now).second) return false;
    undo_.push_back([this, key] { d_.requests.erase(key); });
    return true;
  }
  std::optional<std::int64_t> lastEntryTime(const std::string& device,
                                            const std::string& kind) override {
    const auto it = d_.byKind.find({device, kind});
    // A rolled-back addEntry can leave an empty list behind, so finding the key does not prove
    // there is a row.
    if (it == d_.byKind.end() || it->second.empty()) return std::nullopt;
    return it->second.back().first;
  }
  std::int64_t sumSince(const std::string& device, const std::vector<std::string>& kinds,
                        std::int64_t since) override {
    std::int64_t sum = 0;
    for (const std::string& kind : kinds) {
      const auto it = d_.byKind.find({device, kind});
      if (it == d_.byKind.end()) continue;
      // Walks back from the newest row and stops at the first one before since, which relies on
      // rows being added in time order. With times 10, 20, 30, amounts 5, -3, 4 and since 20, it
      // adds 4 and -3 and returns 1.
      for (auto row = it->second.rbegin(); row != it->second.rend() && row->first >= since; ++row) {
        sum += row->second;
      }
    }
    return sum;
  }
  std::vector<std::int64_t> entryTimesSince(const std::string& device, const std::string& kind,
                                            std::int64_t since) override {
    std::vector<std::int64_t> times;
    const auto it = d_.byKind.find({device, kind});
    if (it == d_.byKind.end()) return times;
    for (auto row = it->second.rbegin(); row != it->second.rend() && row->first >= since; ++row) {
      times.push_back(row->first);
    }
    std::reverse(times.begin(), times.end());
    return times;
  }
  std::int64_t addEntry(const LedgerEntry& entry) override {
    const std::int64_t next = d_.balances[entry.device] + entry.amount;
    // Checked before the row is written, so a refused entry has no undo step. A balance of 5 takes
    // -5 but refuses -6.
    if (next < 0) throw StoreError("balance would go below zero");
    LedgerEntry row = entry;
    // Ids follow the ledger's length: with three rows the next is 4. A rollback shortens the
    // ledger, so that id is given out again.
    row.id = static_cast<std::int64_t>(d_.ledger.size()) + 1;
    d_.ledger.push_back(row);
    d_.byKind[{entry.device, entry.kind}].emplace_back(entry.time, entry.amount);
    d_.balances[entry.device] = next;
    // Copies the fields, as the caller's entry may be gone by the time rollback runs.
    undo_.push_back([this, device = entry.device, kind = entry.kind, amount = entry.amount] {
      d_.ledger.pop_back();
      d_.byKind[{device, kind}].pop_back();
      d_.balances[device] -= amount;
    });
    return row.id;
  }
  void addSequence(const std::string& seqId, const SequenceRow& row, std::int64_t) override {
    if (!d_.sequences.emplace(seqId, row).second) throw StoreError("sequence id taken");
    undo_.push_back([this, seqId] { d_.sequences.erase(seqId); });
  }
  std::optional<SequenceRow> findSequence(const std::string& seqId) override {
    const auto it = d_.sequences.find(seqId);
    if (it == d_.sequences.end()) return std::nullopt;
    return it->second;
  }
  std::optional<PurchaseRow> findPurchase(const std::string& transactionId) override {
    const auto it = d_.purchases.find(transactionId);
    if (it == d_.purchases.end()) return std::nullopt;
    return it->second;
  }
  std::optional<DeviceClock> deviceClock(const std::string& device) override {
    const auto it = d_.clocks.find(device);
    if (it == d_.clocks.end()) return std::nullopt;
    return it->second;
  }
  void holdDeviceClock(const std::string& device, const DeviceClock& clock) override {
    const auto it = d_.clocks.find(device);
    if (it == d_.clocks.end()) {
      d_.clocks.emplace(device, clock);
      undo_.push_back([this, device] { d_.clocks.erase(device); });
    } else {
      const DeviceClock before = it->second;
      it->second = clock;
      undo_.push_back([this, device, before] { d_.clocks[device] = before; });
    }
  }
  bool claimPurchase(const std::string& transactionId, const PurchaseRow& row,
                     std::int64_t) override {
    // Both keys must be new: a second transaction naming a used seqId is refused just like a
    // repeated transactionId.
    if (d_.purchases.count(transactionId) || d_.usedSequences.count(row.seqId)) return false;
    d_.purchases.emplace(transactionId, row);
    d_.usedSequences.insert(row.seqId);
    undo_.push_back([this, transactionId, seq = row.seqId] {
      d_.purchases.erase(transactionId);
      d_.usedSequences.erase(seq);
    });
    return true;
  }
  // Sequences hold no time here: the store lives as long as its process.
  std::size_t forgetBefore(Expiring what, std::int64_t before, std::size_t limit) override {
    std::size_t forgotten = 0;
    auto sweep = [&](auto& rows, auto timeOf) {
      // Goes in key order, not by age, and stops at limit; with three old rows and a limit of 2,
      // one waits for a later call. A row timed exactly at before stays.
      for (auto it = rows.begin(); it != rows.end() && forgotten < limit;) {
        if (timeOf(it->second) < before) {
          it = rows.erase(it);
          ++forgotten;
        } else {
          ++it;
        }
      }
    };
    if (what == Expiring::kRequests) sweep(d_.requests, [](std::int64_t t) { return t; });
    if (what == Expiring::kClocks) sweep(d_.clocks, [](const DeviceClock& c) { return c.seenAt; });
    return forgotten;
  }

 private:
  MemoryStore::Data& d_;
  std::vector<std::function<void()>> undo_;
};

}  // namespace

MemoryStore::MemoryStore() = default;
MemoryStore::~MemoryStore() = default;

bool MemoryStore::run(const std::function<bool(StoreTx&)>& work) {
  std::lock_guard lock(mutex_);
  MemoryTx tx(data_);
  try {
    // Work that returns false is undone yet still counts as a completed run; the false result is
    // kept for StoreError.
    if (!work(tx)) tx.rollback();
    return true;
  } catch (const StoreError&) {
    tx.rollback();
    return false;
  }
}

std::vector<LedgerEntry> MemoryStore::ledger(const std::string& device) {
  std::lock_guard lock(mutex_);
  std::vector<LedgerEntry> out;
  for (const LedgerEntry& e : data_.ledger) {
    if (e.device == device) out.push_back(e);
  }
  return out;
}

std::int64_t MemoryStore::balance(const std::string& device) {
  std::lock_guard lock(mutex_);
  const auto it = data_.balances.find(device);
  return it == data_.balances.end() ? 0 : it->second;
}

std::vector<std::string> MemoryStore::inconsistentDevices() {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::int64_t> sums;
  for (const LedgerEntry& e : data_.ledger) sums[e.device] += e.amount;
  std::vector<std::string> out;
  for (const auto& [device, balance] : data_.balances) {
    // A device missing from the ledger sums to 0, so a zero balance without rows is consistent.
    if (sums[device] != balance) out.push_back(device);
  }
  return out;
}

}  // namespace coin
