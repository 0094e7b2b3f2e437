#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "coin-server/Store.h"

namespace coin {

// Everything in one process's memory, one transaction at a time: the baseline the benchmark
// sets the durable engines beside, and a store for tests of the rules alone.
class MemoryStore final : public Store {
 public:
  MemoryStore();
  ~MemoryStore() override;
  bool run(const std::function<bool(StoreTx&)>& work) override;
  std::vector<LedgerEntry> ledger(const std::string& device) override;
  std::int64_t balance(const std::string& device) override;
  std::vector<std::string> inconsistentDevices() override;
  bool ready(std::chrono::milliseconds) override { return true; }

  struct Data {
    std::map<std::string, std::int64_t> balances;
    std::deque<LedgerEntry> ledger;  // no reallocation of the whole ledger inside the lock
    // (device, kind) -> (time, amount) of its rows, in order
    std::map<std::pair<std::string, std::string>,
             std::vector<std::pair<std::int64_t, std::int64_t>>>
        byKind;
    std::map<std::string, std::int64_t> requests;
    std::map<std::string, SequenceRow> sequences;
    std::map<std::string, PurchaseRow> purchases;
    std::set<std::string> usedSequences;
    std::map<std::string, DeviceClock> clocks;
  };

 private:
  std::mutex mutex_;
  Data data_;
};

}  // namespace coin
