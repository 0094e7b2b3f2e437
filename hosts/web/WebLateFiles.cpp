#include "hosts/web/WebLateFiles.h"

#include <emscripten/emscripten.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/LateFiles.h"
#include "engine/base/Log.h"

// clang-format off
// The packages, fetched in this order (js/late-files.js); "name bytes" a line.
EM_JS(void, lumetide_fetch_late_packages, (const char* list), {
  if (Module.lumetideFetchLate) Module.lumetideFetchLate(UTF8ToString(list));
});
// clang-format on

namespace web {
namespace {

constexpr const char* kTag = "web";
// Written by the build beside the title's files in game.data (hosts/web/pack-content).
constexpr const char* kList = "/data/late-files.txt";
constexpr const char* kImages = "/data/Images/";

struct LateFile {
  std::string path;  // under "Images"
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

struct Package {
  std::string name;
  std::uint64_t bytes = 0;
  std::vector<LateFile> files;
};

std::vector<Package> g_packages;

// "package NAME BYTES" and, after it, its files: "file PATH OFFSET SIZE CRC32" (hex).
bool readList(std::vector<Package>& packages) {
  std::ifstream in(kList);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "package") {
      Package p;
      fields >> p.name >> p.bytes;
      if (!fields) return false;
      packages.push_back(std::move(p));
    } else if (kind == "file") {
      LateFile f;
      fields >> f.path >> f.offset >> f.size >> std::hex >> f.crc;
      if (!fields || packages.empty() || f.path.find("..") != std::string::npos) return false;
      packages.back().files.push_back(std::move(f));
    }
  }
  return !packages.empty();
}

// Whole or not at all: the game never reads a part of a picture.
bool writeWhole(const std::string& path, const unsigned char* bytes, std::uint64_t size) {
  const std::filesystem::path target = kImages + path;
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  const std::filesystem::path part = target.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out.flush()) return false;
  }
  std::filesystem::rename(part, target, error);
  return !error;
}

void deliverPackage(int index, const unsigned char* bytes, std::uint64_t size) {
  if (index < 0 || static_cast<std::size_t>(index) >= g_packages.size()) return;
  const Package& package = g_packages[static_cast<std::size_t>(index)];
  std::vector<LateFiles::Delivery> deliveries;
  for (const LateFile& f : package.files) {
    std::string fault;
    if (bytes == nullptr) {
      fault = "is missing (" + package.name + " could not be fetched)";
    } else if (size != package.bytes || f.offset > size || f.size > size - f.offset) {
      fault = "is damaged (" + package.name + " holds " + std::to_string(size) + " bytes, not " +
              std::to_string(package.bytes) + ")";
    } else {
      const unsigned char* start = bytes + f.offset;
      const auto crc = static_cast<std::uint32_t>(
          crc32(crc32(0L, nullptr, 0), start, static_cast<uInt>(f.size)));
      if (crc != f.crc) {
        fault = "is damaged (its CRC-32 differs from the build's)";
      } else if (!writeWhole(f.path, start, f.size)) {
        fault = "is missing (it could not be written)";
      }
    }
    if (!fault.empty()) engine::log(engine::LogLevel::Error, kTag, f.path + " " + fault);
    deliveries.push_back({f.path, std::move(fault)});
  }
  LateFiles::deliver(deliveries);
}

}  // namespace

bool expectLateFiles() {
  std::vector<Package> packages;
  if (!readList(packages)) return false;
  std::vector<LateFiles::Expected> expected;
  for (const Package& p : packages) {
    for (const LateFile& f : p.files) expected.push_back({f.path, f.size});
  }
  LateFiles::expect(std::move(expected));
  g_packages = std::move(packages);
  return true;
}

void fetchLateFiles() {
  // (an empty list too: the page's other fetches wait for the first packages)
  std::string list;
  for (const Package& p : g_packages) list += p.name + " " + std::to_string(p.bytes) + "\n";
  lumetide_fetch_late_packages(list.c_str());
}

}  // namespace web

extern "C" {

// A package has come whole from the network: its bytes in the game's memory, freed by the page.
EMSCRIPTEN_KEEPALIVE void lumetide_late_package(int index, const unsigned char* bytes,
                                                double size) {
  web::deliverPackage(index, bytes, static_cast<std::uint64_t>(size));
}

// A package could not be fetched however often it was asked for.
EMSCRIPTEN_KEEPALIVE void lumetide_late_package_failed(int index) {
  web::deliverPackage(index, nullptr, 0);
}

// The bytes of the package being received so far.
EMSCRIPTEN_KEEPALIVE void lumetide_late_receiving(double bytes) {
  LateFiles::receiving(static_cast<std::uint64_t>(bytes));
}

// For the tests: 1 once every late file is in.
EMSCRIPTEN_KEEPALIVE int lumetide_late_all_arrived() {
  return LateFiles::allArrived() ? 1 : 0;
}

}  // extern "C"
