#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "coin-server/Clock.h"
#include "coin-server/Config.h"
#include "coin-server/Store.h"

namespace coin {

// One request as the HTTP front hands it over. Header names are lower case.
struct ServiceRequest {
  std::string path;
  std::multimap<std::string, std::string> headers;
  std::string contentType;
  std::string body;
};

struct ServiceReply {
  int status = 200;
  std::string body;        // JSON
  std::string outcome;     // a word for the log line
  std::string deviceHash;  // for the log line; never the id itself
};

// A request taken as far as it goes without the database: the transaction it needs, and what
// makes its answer from the transaction's result. Holds copies of everything it reads, so the
// request it came from may go.
struct ServicePlan {
  // Empty when the answer needs no database (a refusal, most often).
  std::function<bool(StoreTx&)> work;
  // `stored`: the store ran `work` and kept what it decided; false when the storage failed.
  std::function<ServiceReply(bool stored)> answer;
};

// The four endpoints: request checks, earning and spending rules, purchases. Knows nothing of
// HTTP beyond status codes.
class CoinService {
 public:
  CoinService(Config config, ClockCheck clock, std::shared_ptr<Store> store);

  // The checks that need no database (headers, clock, form, signatures), then the plan.
  ServicePlan plan(const ServiceRequest& request, std::int64_t now);
  // The plan, its transaction and its answer, on the calling thread.
  ServiceReply handle(const ServiceRequest& request, std::int64_t now);

  Store& store() { return *store_; }

  // True when the database answers within `timeout`.
  bool ready(std::chrono::milliseconds timeout) { return store_->ready(timeout); }
  // Forgets what no request can need any more; the front runs it on a timer.
  void maintain(std::int64_t now);

  // A short, stable hash of a device id for logs.
  static std::string deviceHash(const std::string& deviceId);

 private:
  using Form = std::map<std::string, std::string>;
  struct Checked {
    std::string did;
    std::string tStr;
    Form form;
    std::int64_t utcOffset = 0;        // of the device's clock, as its "t-str" tells
    mutable bool zoneRefused = false;  // the device's zone is not the one it was seen in
  };
  using CheckedPtr = std::shared_ptr<const Checked>;
  // The plan of a device's request: `work` as one transaction, after holding the device to
  // its clock's zone; `answer` unless the zone was refused.
  ServicePlan transact(const CheckedPtr& c, std::int64_t now, std::function<bool(StoreTx&)> work,
                       std::function<ServiceReply(bool stored)> answer) const;

  // What an earning or spending request is under the rules; no kind: not one the game makes.
  struct Earning {
    std::string kind;
    int refusal = 0;
    bool offerWall = false;
  };
  Earning classify(const std::string& event, std::int64_t amount) const;

  ServicePlan confirm(const CheckedPtr& c, std::int64_t now);
  ServicePlan queryPoint(const CheckedPtr& c, std::int64_t now);
  ServicePlan beginIap(const CheckedPtr& c, std::int64_t now);
  ServicePlan resultIap(const CheckedPtr& c, std::int64_t now);

  std::string record(const std::string& echo, std::int64_t balance);
  std::string newSequenceId();

  Config config_;
  ClockCheck clock_;
  std::shared_ptr<Store> store_;
  std::string pkey_;
  std::string phash_;
};

}  // namespace coin
