#include "hosts/web/WebLateFiles.h"

#include <emscripten/emscripten.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/LateFiles.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "engine/base/Log.h"
#include "engine/storage/UserSettings.h"

// clang-format off
// The packages, fetched in this order (js/late-files.js), the first two the main screen's first
// pictures; "name bytes" a line.
EM_JS(void, lumetide_fetch_late_packages, (const char* list), {
  if (Module.lumetideFetchLate) Module.lumetideFetchLate(UTF8ToString(list));
});
// Every package's files written (or found missing): the page's note of when.
EM_JS(void, lumetide_late_packages_written, (), {
  if (Module.lumetideLate) Module.lumetideLate.doneAt = performance.now();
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

// The stage of a stage's own package ("late-stage-08.data"), else 0.
int stageOf(const std::string& name) {
  constexpr std::string_view kPrefix = "late-stage-";
  if (!name.starts_with(kPrefix)) return 0;
  int stage = 0;
  for (std::size_t i = kPrefix.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    stage = stage * 10 + (name[i] - '0');
    if (stage > SaveKeys::kStages) return 0;
  }
  return stage;
}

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

// A package come whole (or not at all), its files written a few at a time.
struct Arrived {
  std::size_t package = 0;
  bool fetched = false;
  std::vector<unsigned char> bytes;
  std::size_t next = 0;  // the next of its files to write
};

std::deque<Arrived> g_arrived;

// Why a package's file cannot be taken in; empty once it is written.
std::string takeIn(const Package& package, const Arrived& arrived, const LateFile& f) {
  if (!arrived.fetched) return "is missing (" + package.name + " could not be fetched)";
  const std::uint64_t size = arrived.bytes.size();
  if (size != package.bytes || f.offset > size || f.size > size - f.offset) {
    return "is damaged (" + package.name + " holds " + std::to_string(size) + " bytes, not " +
           std::to_string(package.bytes) + ")";
  }
  const unsigned char* start = arrived.bytes.data() + f.offset;
  const auto crc =
      static_cast<std::uint32_t>(crc32(crc32(0L, nullptr, 0), start, static_cast<uInt>(f.size)));
  if (crc != f.crc) return "is damaged (its CRC-32 differs from the build's)";
  if (!writeWhole(f.path, start, f.size)) return "is missing (it could not be written)";
  return {};
}

// Files are written for a few milliseconds a task, so that a package never holds up a frame
// for long; each slice's files are the game's as soon as they are written.
constexpr double kSliceMs = 4;

void writeSlice(void*) {
  if (g_arrived.empty()) return;
  Arrived& arrived = g_arrived.front();
  const Package& package = g_packages[arrived.package];
  const double started = emscripten_get_now();
  std::vector<LateFiles::Delivery> deliveries;
  while (arrived.next < package.files.size() &&
         (deliveries.empty() || emscripten_get_now() - started < kSliceMs)) {
    const LateFile& f = package.files[arrived.next++];
    std::string fault = takeIn(package, arrived, f);
    if (!fault.empty()) engine::log(engine::LogLevel::Error, kTag, f.path + " " + fault);
    deliveries.push_back({f.path, std::move(fault)});
  }
  const bool last =
      arrived.next >= package.files.size() && arrived.package + 1 == g_packages.size();
  if (arrived.next >= package.files.size()) g_arrived.pop_front();
  LateFiles::deliver(deliveries);
  if (last) lumetide_late_packages_written();
  if (!g_arrived.empty()) emscripten_async_call(writeSlice, nullptr, 0);
}

void deliverPackage(int index, const unsigned char* bytes, std::uint64_t size) {
  if (index < 0 || static_cast<std::size_t>(index) >= g_packages.size()) return;
  Arrived arrived;
  arrived.package = static_cast<std::size_t>(index);
  arrived.fetched = bytes != nullptr;
  // The page frees its copy once this returns.
  if (bytes != nullptr) arrived.bytes.assign(bytes, bytes + size);
  g_arrived.push_back(std::move(arrived));
  if (g_arrived.size() == 1) emscripten_async_call(writeSlice, nullptr, 0);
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
  // In the order the saved game needs them: the main screen's, the saved stage's, the stages
  // after it and the endings they lead to, then the stages before it (after a rebirth). The
  // store is open before the first frame, so the saved stage is known here.
  const int saved = SavedValues::stage(engine::userSettings().getInt(SaveKeys::kStage));
  const auto rank = [saved](const Package& p) {
    const int stage = stageOf(p.name);
    if (stage == 0) return p.name.starts_with("late-endings") ? 100 : 0;
    return stage >= saved ? stage - saved + 1 : 200 + stage;
  };
  std::stable_sort(g_packages.begin(), g_packages.end(),
                   [&](const Package& a, const Package& b) { return rank(a) < rank(b); });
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
