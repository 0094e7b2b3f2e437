#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/Earnings.h"

namespace coin {

struct HttpLimits {
  std::size_t payloadMaxBytes = 16 * 1024;
  std::size_t maxHeaderCount = 32;
  // Counted while the headers arrive: a longer head is refused before it is all read.
  std::size_t maxHeaderBytes = 8 * 1024;
  // The whole request, from its first byte to the end of its body: trickling bytes buys no
  // more time.
  int readTimeoutMs = 5000;
  int writeTimeoutMs = 5000;
  // How long a kept-alive connection may wait for its next request; waiting costs a socket
  // and a few kilobytes, never a thread.
  int keepAliveTimeoutS = 5;
  std::size_t keepAliveMaxRequests = 1000;
  std::size_t maxConnections = 10000;
  std::size_t maxConnectionsPerAddress = 256;
  // Threads for the timer's work (forgetting what expired); no request waits for one. A
  // request's transaction runs on the store's own threads: SQLite's writer, or one for each
  // PostgreSQL connection.
  std::size_t threads = 2;
  // Threads that serve the sockets and run each request's checks and answer.
  std::size_t ioThreads = 4;
};

struct Config {
  std::string listen = "127.0.0.1:8610";
  std::string db;
  // Connections each server process keeps to a PostgreSQL database.
  std::size_t dbConnections = 8;
  // How long a database may take before the request gets a 503: PostgreSQL's connection and
  // statement deadlines, SQLite's wait for a lock.
  int dbTimeoutMs = 800;
  // How far "t-str" may lie from the server's clock.
  std::int64_t clockWindowSeconds = 300;
  // The zone in which the devices write "t-str": "device" (each device's own, learnt from its
  // first request and held to), "local" (the server's own), "utc", "+09:00", or "any" (every
  // offset from -12:00 to +14:00 for every request).
  std::string clockZone = "device";
  HttpLimits http;
  // How long a begun purchase may take to be reported before its sequence id is forgotten.
  std::int64_t sequenceKeepDays = 90;

  // Limits of the earnings the game offers (protocol/Earnings.h). The rewarded video is paid
  // through the game's two gates, each video seen by the server when it ends: the gates' spacing
  // less the longest a video and its report may take.
  std::int64_t movieLongestSeconds = protocol::kLongestMovieSeconds;
  // Offer-wall items beyond the game's own (a live wall's), paid at any positive quantity.
  std::set<std::string> offerWallItems;
  std::int64_t offerWallDailyCap = protocol::kOfferWallDailyCap;

  // Product id -> coins; the game's packs default to their described coins.
  std::map<std::string, std::int64_t> packs = describedPacks();
  static std::map<std::string, std::int64_t> describedPacks();
  std::string storePublicKeyPem;
  // Where the key came from, when it was read from a file ("" when given inline).
  std::string storePublicKeyFile;

  // Sent by confirm.php as they stand (text or integer members), with "pkey" and "phash".
  struct Parameter {
    bool isText = false;
    std::string text;
    std::int64_t number = 0;
  };
  std::vector<std::pair<std::string, Parameter>> parameters;

  std::int64_t parameterInt(const std::string& name) const;
};

// Why the configuration leaves an earning the game offers unpayable; empty when it does not.
std::string unpayableEarning(const Config& config);

// Reads the configuration file; on failure returns nullopt and says why in `error`.
std::optional<Config> loadConfig(const std::string& path, std::string& error);
std::optional<Config> parseConfig(const std::string& text, std::string& error);

}  // namespace coin
