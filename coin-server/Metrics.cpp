/*
 * Counts what the server does and prints the totals as Prometheus text. Finished requests and
 * refused connections add to maps under one mutex, and text holds that mutex while it formats
 * them, so the map-based series agree with each other. The ready flag and the open connection
 * count are relaxed atomics outside the mutex, and may be a moment newer than the rest.
 */
#include "coin-server/Metrics.h"

#include <cstdio>

#include "coin-server/RequestLog.h"

namespace coin {

// Outcomes missing from this list count as refusals in request, so a new successful outcome has to
// be added here too.
bool Metrics::isSuccess(std::string_view outcome) {
  for (std::string_view ok :
       {"applied", "credited", "already-credited", "replay", "balance", "parameters", "sequence",
        "healthy", "ready", "static", "metrics", "not-modified"}) {
    if (outcome == ok) return true;
  }
  return false;
}

void Metrics::request(std::string_view endpoint, std::string_view outcome, int status,
                      double seconds) {
  std::lock_guard lock(mutex_);
  const std::string e(endpoint);
  ++requests_[{e, std::string(outcome)}];
  ++statuses_[{e, status}];
  // Only these two outcomes count as a new ledger row; "replay" and "already-credited" are
  // successes that leave this counter alone.
  if (outcome == "applied" || outcome == "credited") ++credits_[e];
  // A storage failure is not in the success list either, so it raises both this counter and the
  // refusals.
  if (outcome == "storage-failed") ++databaseErrors_;
  if (!isSuccess(outcome)) ++refusals_[std::string(outcome)];
  Histogram& h = latency_[e];
  // Buckets are cumulative, as Prometheus expects: 0.003 seconds adds one to the 0.005 bucket and
  // every larger one. Anything above 2.5 seconds enters no bucket and shows only in total.
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++h.counts[i];
  }
  ++h.total;
  h.sum += seconds;
}

void Metrics::refusedConnection(std::string_view reason) {
  std::lock_guard lock(mutex_);
  ++connectionRefusals_[std::string(reason)];
}

std::string Metrics::text() const {
  std::string out;
  char line[256];
  auto add = [&](const char* format, auto... values) {
    // Cuts a sample at 255 characters, losing its newline, so labels must stay short. The fixed
    // HELP and TYPE lines skip this buffer.
    std::snprintf(line, sizeof line, format, values...);
    out += line;
  };
  std::lock_guard lock(mutex_);
  out += "# HELP lumetide_requests_total Requests answered, by endpoint and outcome.\n";
  out += "# TYPE lumetide_requests_total counter\n";
  // Maps iterate in key order, so the series come out in the same order on each scrape.
  for (const auto& [key, n] : requests_) {
    add("lumetide_requests_total{endpoint=\"%s\",outcome=\"%s\"} %llu\n", key.first.c_str(),
        key.second.empty() ? "-" : key.second.c_str(), static_cast<unsigned long long>(n));
  }
  out += "# HELP lumetide_responses_total Responses, by endpoint and HTTP status.\n";
  out += "# TYPE lumetide_responses_total counter\n";
  for (const auto& [key, n] : statuses_) {
    add("lumetide_responses_total{endpoint=\"%s\",status=\"%d\"} %llu\n", key.first.c_str(),
        key.second, static_cast<unsigned long long>(n));
  }
  out += "# HELP lumetide_credits_total Ledger rows written (earnings, spends, purchases).\n";
  out += "# TYPE lumetide_credits_total counter\n";
  for (const auto& [endpoint, n] : credits_) {
    add("lumetide_credits_total{endpoint=\"%s\"} %llu\n", endpoint.c_str(),
        static_cast<unsigned long long>(n));
  }
  out += "# HELP lumetide_refusals_total Requests refused, by reason.\n";
  out += "# TYPE lumetide_refusals_total counter\n";
  for (const auto& [reason, n] : refusals_) {
    add("lumetide_refusals_total{reason=\"%s\"} %llu\n", reason.c_str(),
        static_cast<unsigned long long>(n));
  }
  out += "# HELP lumetide_connections_refused_total Connections closed unserved, by reason.\n";
  out += "# TYPE lumetide_connections_refused_total counter\n";
  for (const auto& [reason, n] : connectionRefusals_) {
    add("lumetide_connections_refused_total{reason=\"%s\"} %llu\n", reason.c_str(),
        static_cast<unsigned long long>(n));
  }
  out += "# HELP lumetide_database_errors_total Requests the database failed.\n";
  out += "# TYPE lumetide_database_errors_total counter\n";
  add("lumetide_database_errors_total %llu\n", static_cast<unsigned long long>(databaseErrors_));
  out += "# HELP lumetide_log_lines_dropped_total Request log lines dropped, stderr too slow.\n";
  out += "# TYPE lumetide_log_lines_dropped_total counter\n";
  add("lumetide_log_lines_dropped_total %llu\n",
      static_cast<unsigned long long>(droppedLogLines()));
  out += "# HELP lumetide_database_ready 1 when the database answered its last probe in time.\n";
  out += "# TYPE lumetide_database_ready gauge\n";
  // Starts at 0 and stays there until setReady(true) is called.
  add("lumetide_database_ready %d\n", ready_.load(std::memory_order_relaxed) ? 1 : 0);
  out += "# HELP lumetide_open_connections Client connections open now.\n";
  out += "# TYPE lumetide_open_connections gauge\n";
  add("lumetide_open_connections %lld\n",
      static_cast<long long>(open_.load(std::memory_order_relaxed)));
  out +=
      "# HELP lumetide_request_seconds Time from a request's first byte until its answer is "
      "sent.\n";
  out += "# TYPE lumetide_request_seconds histogram\n";
  for (const auto& [endpoint, h] : latency_) {
    // The counts were made cumulative when recorded, so they are printed as they are; summing them
    // here would count requests twice.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      add("lumetide_request_seconds_bucket{endpoint=\"%s\",le=\"%g\"} %llu\n", endpoint.c_str(),
          kBuckets[i], static_cast<unsigned long long>(h.counts[i]));
    }
    // The +Inf bucket must equal the count series below, so both print total.
    add("lumetide_request_seconds_bucket{endpoint=\"%s\",le=\"+Inf\"} %llu\n", endpoint.c_str(),
        static_cast<unsigned long long>(h.total));
    add("lumetide_request_seconds_sum{endpoint=\"%s\"} %.6f\n", endpoint.c_str(), h.sum);
    add("lumetide_request_seconds_count{endpoint=\"%s\"} %llu\n", endpoint.c_str(),
        static_cast<unsigned long long>(h.total));
  }
  return out;
}

}  // namespace coin
