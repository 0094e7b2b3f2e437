/*
 * Turns a JSON configuration into a Config. loadConfig reads the file and hands its text to
 * parseConfig, which starts from a Config full of defaults and overwrites the members the JSON
 * names. The small readers report a wrong type, and unpayableEarning then checks the finished
 * values against the game's own tables. The first failure ends the work with nullopt and its
 * reason in `error`. A key file is resolved only in loadConfig, because a relative one needs the
 * configuration's path.
 */
#include "coin-server/Config.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/Protocol.h"

namespace coin {

// The first entry of that name wins, and an absent name gives 0. A text is read as a decimal
// number up to its first other character: "12x" gives 12 and "abc" gives 0.
std::int64_t Config::parameterInt(const std::string& name) const {
  for (const auto& [key, value] : parameters) {
    if (key != name) continue;
    return value.isText ? std::strtoll(value.text.c_str(), nullptr, 10) : value.number;
  }
  return 0;
}

std::map<std::string, std::int64_t> Config::describedPacks() {
  std::map<std::string, std::int64_t> packs;
  for (const protocol::CoinPack& pack : protocol::kCoinPacks) {
    packs.emplace(std::string(pack.productId), pack.coins);
  }
  return packs;
}

// Returns the first reason found. parseConfig runs it on defaults too, and `parameters` starts
// empty, so a configuration of just {} is refused: both reward parameters have to be given.
std::string unpayableEarning(const Config& config) {
  for (std::string_view name : {protocol::kMovieRewardParameter, protocol::kBonusPriceParameter}) {
    const std::int64_t amount = config.parameterInt(std::string(name));
    if (amount <= 0 || amount > protocol::kMaxBalance) {
      return "the parameter \"" + std::string(name) + "\" must be a positive number of coins";
    }
  }
  // The upper bound is strict, so at least one second is left when the longest video is taken from
  // the gate's spacing.
  if (config.movieLongestSeconds < 0 ||
      config.movieLongestSeconds >= protocol::kMovieButtonGateSeconds) {
    return "\"movie_longest_seconds\" must be 0 or more and less than " +
           std::to_string(protocol::kMovieButtonGateSeconds);
  }
  // A device must be able to take each of the game's offers once in a day: quantities of 30 and 50
  // would need a cap of 80 or more.
  std::int64_t wall = 0;
  for (const protocol::OfferWallItem& offer : protocol::kOfferWallItems) wall += offer.quantity;
  if (config.offerWallDailyCap < wall) {
    return "\"offer_wall_daily_cap\" must be at least " + std::to_string(wall) +
           ", what the offer wall offers";
  }
  // Only the game's own packs are looked up; further products in the map are allowed. Under
  // parseConfig the described packs are there from the start.
  for (const protocol::CoinPack& pack : protocol::kCoinPacks) {
    const auto it = config.packs.find(std::string(pack.productId));
    if (it == config.packs.end() || it->second <= 0) {
      return "\"packs\" must give coins for " + std::string(pack.productId);
    }
  }
  return {};
}

namespace {

using Value = rapidjson::Value;

// True means "no error", not "found": an absent member leaves `out` as it was, which is how
// defaults survive. 1.0, "5" and null are refused, as is a number beyond 64 bits.
bool readInt(const Value& object, const char* name, std::int64_t& out, std::string& error) {
  const auto it = object.FindMember(name);
  if (it == object.MemberEnd()) return true;
  if (!it->value.IsInt64()) {
    error = std::string("\"") + name + "\" must be an integer";
    return false;
  }
  out = it->value.GetInt64();
  return true;
}

// Same contract as readInt. The length is passed along so that a text with an embedded NUL is not
// cut short.
bool readText(const Value& object, const char* name, std::string& out, std::string& error) {
  const auto it = object.FindMember(name);
  if (it == object.MemberEnd()) return true;
  if (!it->value.IsString()) {
    error = std::string("\"") + name + "\" must be a text";
    return false;
  }
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

// For counts and times that must be above zero. The value passes through a signed 64-bit integer
// so that -1 is refused before the cast; cast straight to std::size_t it would become a huge
// limit.
template <typename T>
bool readSize(const Value& object, const char* name, T& out, std::string& error) {
  // Starts from the default, so that an absent member comes back unchanged and passes the test
  // below.
  std::int64_t v = static_cast<std::int64_t>(out);
  if (!readInt(object, name, v, error)) return false;
  if (v <= 0) {
    error = std::string("\"") + name + "\" must be positive";
    return false;
  }
  out = static_cast<T>(v);
  return true;
}

}  // namespace

std::optional<Config> parseConfig(const std::string& text, std::string& error) {
  rapidjson::Document doc;
  // Iterative parsing keeps deep nesting off the call stack, and invalid UTF-8 is reported as a
  // parse error.
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.c_str());
  if (doc.HasParseError()) {
    error = std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
            " at byte " + std::to_string(doc.GetErrorOffset());
    return std::nullopt;
  }
  if (!doc.IsObject()) {
    error = "the configuration must be a JSON object";
    return std::nullopt;
  }
  Config c;
  // The chain stops at the first reader that fails, so `error` holds that one's message. readInt
  // lets zero and negative numbers through; the range checks come at the end.
  if (!readText(doc, "listen", c.listen, error) || !readText(doc, "db", c.db, error) ||
      !readInt(doc, "clock_window_seconds", c.clockWindowSeconds, error) ||
      !readText(doc, "clock_zone", c.clockZone, error) ||
      !readInt(doc, "movie_longest_seconds", c.movieLongestSeconds, error) ||
      !readInt(doc, "offer_wall_daily_cap", c.offerWallDailyCap, error) ||
      !readText(doc, "store_public_key_pem", c.storePublicKeyPem, error)) {
    return std::nullopt;
  }
  if (!readSize(doc, "db_connections", c.dbConnections, error) ||
      !readSize(doc, "db_timeout_ms", c.dbTimeoutMs, error) ||
      !readSize(doc, "sequence_keep_days", c.sequenceKeepDays, error) ||
      !readText(doc, "store_public_key_file", c.storePublicKeyFile, error)) {
    return std::nullopt;
  }
  if (const auto it = doc.FindMember("http"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) {
      error = "\"http\" must be an object";
      return std::nullopt;
    }
    const Value& h = it->value;
    // Bound to the defaults already in `c`, so an "http" object changes only the limits it names.
    HttpLimits& l = c.http;
    if (!readSize(h, "payload_max_bytes", l.payloadMaxBytes, error) ||
        !readSize(h, "max_header_count", l.maxHeaderCount, error) ||
        !readSize(h, "max_header_bytes", l.maxHeaderBytes, error) ||
        !readSize(h, "read_timeout_ms", l.readTimeoutMs, error) ||
        !readSize(h, "write_timeout_ms", l.writeTimeoutMs, error) ||
        !readSize(h, "keep_alive_timeout_s", l.keepAliveTimeoutS, error) ||
        !readSize(h, "keep_alive_max_requests", l.keepAliveMaxRequests, error) ||
        !readSize(h, "max_connections", l.maxConnections, error) ||
        !readSize(h, "max_connections_per_address", l.maxConnectionsPerAddress, error) ||
        !readSize(h, "io_threads", l.ioThreads, error) ||
        !readSize(h, "threads", l.threads, error)) {
      return std::nullopt;
    }
  }
  if (const auto it = doc.FindMember("offer_wall_items"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) {
      error = "\"offer_wall_items\" must be a list of texts";
      return std::nullopt;
    }
    for (const Value& v : it->value.GetArray()) {
      if (!v.IsString()) {
        error = "\"offer_wall_items\" must be a list of texts";
        return std::nullopt;
      }
      c.offerWallItems.emplace(v.GetString(), v.GetStringLength());
    }
  }
  if (const auto it = doc.FindMember("packs"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) {
      error = "\"packs\" must map product ids to coins";
      return std::nullopt;
    }
    for (const auto& m : it->value.GetObject()) {
      if (!m.value.IsInt64() || m.value.GetInt64() <= 0) {
        error = "\"packs\" must map product ids to positive coins";
        return std::nullopt;
      }
      // Replaces one pack's coins and leaves the others at their defaults; an empty "packs" object
      // changes nothing. If a product id is repeated, the last one counts.
      c.packs[std::string(m.name.GetString(), m.name.GetStringLength())] = m.value.GetInt64();
    }
  }
  if (const auto it = doc.FindMember("parameters"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) {
      error = "\"parameters\" must be an object";
      return std::nullopt;
    }
    for (const auto& m : it->value.GetObject()) {
      Config::Parameter p;
      if (m.value.IsString()) {
        p.isText = true;
        p.text.assign(m.value.GetString(), m.value.GetStringLength());
      } else if (m.value.IsInt64()) {
        p.number = m.value.GetInt64();
      } else {
        error = "server parameters must be texts or integers";
        return std::nullopt;
      }
      // Appended in the order of the JSON, with texts and integers kept apart so that each can be
      // sent on in its own type. A repeated name stays twice, and parameterInt reads the first.
      c.parameters.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()), p);
    }
  }
  // Has to wait until every section is read, since it looks at the parameters, the limits and the
  // packs together.
  if (std::string why = unpayableEarning(c); !why.empty()) {
    error = why;
    return std::nullopt;
  }
  if (c.clockWindowSeconds <= 0) {
    error = "\"clock_window_seconds\" must be positive";
    return std::nullopt;
  }
  return c;
}

// Errors from the parser get the path put in front. When a key file is named, its content ends up
// in storePublicKeyPem, so a reader of the Config finds the key there whichever way it was given.
std::optional<Config> loadConfig(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto config = parseConfig(text.str(), error);
  if (!config) {
    error = path + ": " + error;
    return config;
  }
  if (!config->storePublicKeyFile.empty()) {
    if (!config->storePublicKeyPem.empty()) {
      error = path + ": give \"store_public_key_pem\" or \"store_public_key_file\", not both";
      return std::nullopt;
    }
    // A relative key file sits beside the configuration.
    std::filesystem::path file(config->storePublicKeyFile);
    // With the configuration at /etc/coin/server.json, "key.pem" becomes /etc/coin/key.pem.
    if (file.is_relative()) file = std::filesystem::path(path).parent_path() / file;
    std::error_code ec;
    // A configuration path without a folder leaves `file` relative, so it is first made absolute
    // from the working directory. The weak form accepts a path that does not exist; a missing key
    // then shows when the stream fails to open.
    const auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(file), ec);
    std::ifstream key(resolved, std::ios::binary);
    if (ec || !key) {
      error = path + ": cannot read the store key " + file.string();
      return std::nullopt;
    }
    std::ostringstream pem;
    pem << key.rdbuf();
    config->storePublicKeyPem = pem.str();
    // Keeps the resolved path, which no longer depends on the working directory.
    config->storePublicKeyFile = resolved.string();
  }
  return config;
}

}  // namespace coin
