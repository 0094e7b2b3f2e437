#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace coin {

struct HttpLimits {
  std::size_t payloadMaxBytes = 16 * 1024;
  std::size_t maxHeaderCount = 32;
  std::size_t maxHeaderBytes = 8 * 1024;
  int readTimeoutMs = 5000;
  int writeTimeoutMs = 5000;
  int keepAliveTimeoutS = 5;
  std::size_t keepAliveMaxRequests = 1000;
  // cpp-httplib gives each keep-alive connection a worker for its whole life: connections
  // beyond this many wait, unanswered, until one closes.
  std::size_t threads = 128;
};

struct Config {
  std::string listen = "127.0.0.1:8610";
  std::string db;
  // Connections each server process keeps to a PostgreSQL database.
  std::size_t dbConnections = 8;
  // How far "t-str" may lie from the server's clock.
  std::int64_t clockWindowSeconds = 300;
  // The zone in which the devices write "t-str": "local" (the server's own), "utc", "+09:00",
  // or "any" (every offset from -12:00 to +14:00).
  std::string clockZone = "local";
  HttpLimits http;

  // Rules for earnings. The movie reward's cool-down is the button's 600 s less the longest
  // video, because the button's timer starts when the video starts.
  std::int64_t movieCooldownSeconds = 540;
  std::set<std::string> offerWallItems;
  std::int64_t offerWallDailyCap = 300;

  std::map<std::string, std::int64_t> packs;  // product id -> coins
  std::string storePublicKeyPem;

  // Sent by confirm.php as they stand (text or integer members), with "pkey" and "phash".
  struct Parameter {
    bool isText = false;
    std::string text;
    std::int64_t number = 0;
  };
  std::vector<std::pair<std::string, Parameter>> parameters;

  std::int64_t parameterInt(const std::string& name) const;
};

// Reads the configuration file; on failure returns nullopt and says why in `error`.
std::optional<Config> loadConfig(const std::string& path, std::string& error);
std::optional<Config> parseConfig(const std::string& text, std::string& error);

}  // namespace coin
