#pragma once

// Rows read from a damaged settings file page by page, where SQLite itself gives up.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace engine {

using SalvagedValue = std::variant<std::int64_t, double, std::string>;

// Hands `sink` every (key, value) row that the surviving pages of `file` still hold, with the
// committed frames of its WAL on top, in page order (a key seen twice: its first value first).
// Reads nothing unless the file is an SQLite file with `applicationId` in its header. Returns
// the number of rows handed over.
std::size_t salvageSettingsRows(const std::filesystem::path& file, std::int32_t applicationId,
                                const std::function<void(std::string, SalvagedValue)>& sink);

}  // namespace engine
