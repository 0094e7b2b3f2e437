#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace coin {

// What /metrics reports, in Prometheus's text format. Labels are the server's own words only
// (endpoint names and outcomes), never outside input, so the series stay few.
class Metrics {
 public:
  void request(std::string_view endpoint, std::string_view outcome, int status, double seconds);
  void refusedConnection(std::string_view reason);
  void setReady(bool ready) { ready_.store(ready, std::memory_order_relaxed); }
  void connectionOpened() { open_.fetch_add(1, std::memory_order_relaxed); }
  void connectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }

  std::string text() const;

  // Outcomes that are no refusal: what the game asked for was done, or answered as it was.
  static bool isSuccess(std::string_view outcome);

 private:
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    2.5};
  struct Histogram {
    std::array<std::uint64_t, kBuckets.size()> counts{};
    std::uint64_t total = 0;
    double sum = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::uint64_t> requests_;
  std::map<std::pair<std::string, int>, std::uint64_t> statuses_;
  std::map<std::string, std::uint64_t> refusals_;
  std::map<std::string, std::uint64_t> credits_;
  std::map<std::string, std::uint64_t> connectionRefusals_;
  std::map<std::string, Histogram> latency_;
  std::uint64_t databaseErrors_ = 0;
  std::atomic<bool> ready_{false};
  std::atomic<std::int64_t> open_{0};
};

}  // namespace coin
