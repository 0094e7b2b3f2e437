// Loading the stage table into the game's value tree against a bare pugixml parse of the same
// file. Without the shipped table, a generated one of the same shape stands in.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>

#include "engine/base/Log.h"
#include "engine/content/Plist.h"

namespace {

// Appends everything to one string in file order, with no randomness, so each generated table has
// the same bytes.
std::string stageTableLikeXml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  // Captures `xml` by reference, so the order of calls is the order in the file. `element` goes in
  // verbatim and unescaped: the caller passes a complete, well-formed tag.
  auto entry = [&](const std::string& key, const std::string& element) {
    xml += "\t\t<key>" + key + "</key>\n\t\t" + element + "\n";
  };
  for (int stage = 1; stage <= 12; ++stage) {
    xml += "\t<key>" + std::to_string(stage) + "</key>\n\t<dict>\n";
    entry("Character", "<integer>" + std::to_string(stage) + "</integer>");
    entry("Exp", "<integer>" + std::to_string(100 * stage) + "</integer>");
    entry("Background", "<string>bg_" + std::to_string(stage) + ".png</string>");
    entry("Bgm", "<string>stage" + std::to_string(stage) + ".mp3</string>");
    entry("Small", "<real>1.5</real>");
    entry("Big", "<real>25</real>");
    entry("Se", "<string>bite.mp3</string>");
    xml += "\t\t<key>Items</key>\n\t\t<array>\n";
    // Stage 3, for example, gets Item values 30 to 35 and Param values 1, 2, 3, 0, 0, 0.
    for (int item = 0; item < 6; ++item) {
      xml += "\t\t\t<dict><key>Item</key><integer>" + std::to_string(stage * 10 + item) +
             "</integer><key>Param</key><integer>" + std::to_string(item < 3 ? item + 1 : 0) +
             "</integer><key>Tap</key><integer>2</integer></dict>\n";
    }
    xml += "\t\t</array>\n";
    // Cycles through 1, 2, 3, 0: stage 4 gives 0 and stage 5 gives 1.
    entry("Next", "<integer>" + std::to_string(stage % 4) + "</integer>");
    entry("Title", "<string>[name]のたまご 第" + std::to_string(stage) + "章</string>");
    entry("EvolutionTitle", "<string>[name]は\nすこし大きくなった！</string>");
    entry("Icon", "<string></string>");
    xml += "\t</dict>\n";
  }
  xml += "\t<key>Bonus</key>\n\t<dict>\n";
  entry("Background", "<string>bg_bonus.png</string>");
  entry("Bgm", "<string>bonus.mp3</string>");
  entry("Small", "<real>2.5</real>");
  entry("Se", "<string>bite.mp3</string>");
  xml += "\t</dict>\n</dict>\n</plist>\n";
  return xml;
}

// The shipped stage table, or a generated stand-in written once to a temporary file.
const std::filesystem::path& stageTable() {
  // The lambda runs on the first call only; later calls return the stored path, so both benchmarks
  // read the same file.
  static const std::filesystem::path path = [] {
    const std::filesystem::path shipped =
        std::filesystem::path(LUMETIDE_SOURCE_DIR) / "data/Images/Lists/Storys.plist";
    if (std::filesystem::is_regular_file(shipped)) return shipped;
    const auto generated = std::filesystem::temp_directory_path() / "lumetide-bench-Storys.plist";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(generated, std::ios::binary | std::ios::trunc) << stageTableLikeXml();
    return generated;
  }();
  return path;
}

void BM_LoadStageTable(benchmark::State& state) {
  // The label shows which file was measured, and this call settles the path before timing starts.
  state.SetLabel(stageTable().string());
  for (auto _ : state) {
    engine::PlistValue table = engine::loadPlistFile(stageTable());
    benchmark::DoNotOptimize(table);
  }
}
// The reporter looks this benchmark up by its function name and divides times already scaled to
// the unit, so the name must match the one in main and the unit must match the baseline's.
BENCHMARK(BM_LoadStageTable)->Unit(benchmark::kMicrosecond);

void BM_BareXmlParseOfStageTable(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_file(stageTable().c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_BareXmlParseOfStageTable)->Unit(benchmark::kMicrosecond);

// A generated list repeating one key: the time must grow with the file's size, not its square.
void BM_ParseListWithDuplicateKeys(benchmark::State& state) {
  // Built ahead of the timed loop, so only parsing counts.
  std::string xml = "<plist><dict>\n";
  for (int n = 0; n < state.range(0); ++n) {
    xml += "<key>Exp</key><integer>" + std::to_string(n) + "</integer>\n";
  }
  xml += "</dict></plist>\n";
  // A sink that discards everything keeps log output out of the measured time; the previous one is
  // put back after the loop.
  const engine::LogSink previous = engine::setLogSink([](engine::LogLevel, auto, auto) {});
  for (auto _ : state) {
    engine::PlistValue list = engine::parsePlist(xml, "duplicates.plist");
    benchmark::DoNotOptimize(list);
  }
  engine::setLogSink(previous);
}
// Eight times the entries: linear parsing takes about 8 times as long, quadratic about 64 times.
BENCHMARK(BM_ParseListWithDuplicateKeys)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
