#pragma once

// What the settings store's files share: its log tag and how it words paths and SQLite's errors.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace engine::settings_detail {

inline constexpr std::string_view kTag = "settings";

// Joins texts by appending. (GCC 12 at -O3 reports false -Wrestrict overlaps inside
// operator+ on temporary strings.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

inline std::string pathText(const std::filesystem::path& p) {
  return concat("'", p.string(), "'");
}

inline std::filesystem::path withSuffix(const std::filesystem::path& p, std::string_view suffix) {
  std::filesystem::path out = p;
  out += std::string(suffix);
  return out;
}

inline std::string describe(sqlite3* db, int rc) {
  std::string text = sqlite3_errstr(rc);
  if (db != nullptr) {
    const char* detail = sqlite3_errmsg(db);
    if (detail != nullptr && text != detail) text.append(" (").append(detail).append(")");
  }
  return text;
}

// Codes that mean "this file is not a sound SQLite database", as opposed to I/O trouble.
inline bool meansNotADatabase(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

}  // namespace engine::settings_detail
