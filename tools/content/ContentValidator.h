#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/Plist.h"
#include "tools/content/MediaFile.h"
#include "tools/content/Report.h"
#include "tools/content/TextFit.h"

namespace content {

// Checks a content pack, the folder the game resolves its files under ("Images"): every list
// loads with the engine's own plist loader and holds the keys and values the game reads, every
// stage can be reached from stage 1, and every picture, sheet frame and sound the game can
// derive from the lists exists. All problems are collected, each with its file and key.
class ContentValidator {
 public:
  // A stage's music loops for as long as the stage lasts (many minutes): a loop shorter than
  // this repeats too often, a longer one only makes the pack heavier.
  static constexpr double kLoopMinSeconds = 180;
  static constexpr double kLoopMaxSeconds = 480;
  // A stage that takes longer than this to feed loops over five minutes or more.
  static constexpr double kLongStageMinutes = 15;
  static constexpr double kLongLoopMinSeconds = 300;
  // The bonus feeding lasts 20 s: its loop may be shorter.
  static constexpr double kBonusLoopMinSeconds = 120;
  // At the seam the loudness just before and just after may differ by at most this much: the
  // ear hears a jump over 50 ms as a restart.
  static constexpr double kSeamLevelDb = 3;
  static constexpr double kSeamWindowSeconds = 0.05;
  // No sound peaks above this, between samples either (dBTP): a player's converter and any
  // resampling after it would clip.
  static constexpr double kTruePeakDb = -1;

  explicit ContentValidator(std::filesystem::path images);

  Report run();

 private:
  struct Stage {
    int character = 0;
    int next = 0;
    std::string icon;
    std::string bgm;
    std::set<int> branchParams;
    double minutes = 0;  // how long the stage takes to feed, roughly
  };

  // Loading and typed reading. Each reader reports a missing or malformed value under
  // `file` and `path` and gives nothing back.
  const engine::PlistValue* loadList(const std::string& file);
  const engine::PlistValue* child(const std::string& file, const engine::PlistValue& dict,
                                  const std::string& path, std::string_view key);
  const engine::PlistValue::Dict* dictAt(const std::string& file, const engine::PlistValue& dict,
                                         const std::string& path, std::string_view key);
  const engine::PlistValue::Array* arrayAt(const std::string& file, const engine::PlistValue& dict,
                                           const std::string& path, std::string_view key);
  const std::string* stringAt(const std::string& file, const engine::PlistValue& dict,
                              const std::string& path, std::string_view key, bool nonEmpty);
  std::optional<long> intAt(const std::string& file, const engine::PlistValue& dict,
                            const std::string& path, std::string_view key, long min, long max);
  std::optional<double> realAt(const std::string& file, const engine::PlistValue& dict,
                               const std::string& path, std::string_view key);

  // Files the content names. `name` is relative to the Images folder.
  bool requireFile(const std::string& file, const std::string& path, const std::string& name,
                   std::string_view what);
  std::optional<PixelSize> requirePicture(const std::string& file, const std::string& path,
                                          const std::string& name);
  void requireSound(const std::string& file, const std::string& path, const std::string& name);
  void requireIcon(const std::string& file, const std::string& path, const std::string& name);
  // A picture of the creature: it must stay clear of the button row wherever the game stands it.
  void requireForm(const std::string& file, const std::string& path, const std::string& name);
  // A file the game names by a fixed name; `user` says which screen uses it.
  std::optional<PixelSize> requireFixedPicture(const std::string& name, std::string_view user);
  void sizeProblem(const std::string& name, const std::string& message);
  void requireFit(const std::string& file, const std::string& path, const std::string& text,
                  const TextBox& box);

  void checkStages();
  void checkStage(int n, const engine::PlistValue& record);
  void checkBonus(const engine::PlistValue& record);
  void checkBackgroundSizes();
  void checkReachability();
  // The stages a stage can lead to.
  std::vector<int> nextStages(int n) const;
  // ContentValidatorMusic.cpp: every stage's and the bonus's loop, and no stage sharing its
  // music with a stage it leads to.
  void checkMusic();
  void checkLoop(const std::string& path, const std::string& name, double minSeconds);
  void checkPeaks();
  void checkWords();
  void checkNews();
  void checkQuestions();
  void checkEndings();
  void checkNarrations();
  void checkSheet();
  void checkFixedFiles();
  // ContentValidatorLooks.cpp: no two foods or forms a player would take for one another.
  void checkLooks();

  std::filesystem::path images_;
  Report report_;
  std::map<std::string, engine::PlistValue, std::less<>> lists_;
  std::map<int, Stage> stages_;
  std::map<int, std::vector<int>> answers_;
  std::vector<std::string> endingKeys_;
  std::string bonusBgm_;
  // Background pictures and where they were named, for the same-size rule.
  std::vector<std::pair<std::string, PixelSize>> backgroundSizes_;
  // The food and form pictures a player tells apart on the main screen.
  std::set<std::string> glancePictures_;
};

// What is wrong with a sound as a stage's loop: its length, a seam where its end does not
// meet its start (a jump in loudness or a click). Empty when it loops well.
std::vector<std::string> loopProblems(const DecodedSound& sound,
                                      double minSeconds = ContentValidator::kLoopMinSeconds);
// The sound's highest level on and between its samples (dBTP), found by interpolating four
// points a sample next to its loudest samples; a sound whose samples stay 4 dB under the
// ceiling gives its sample peak.
double truePeakDb(const DecodedSound& sound);

// How a food or a form reads at a glance, at the size drawn in play: its outline (the opaque
// part squared up about its middle, on a small grid) and its colours (a soft histogram of hue
// and lightness, the ink outlines left out).
struct Glance {
  static constexpr int kGrid = 12;
  std::array<double, kGrid * kGrid> outline{};
  std::array<double, 27> colours{};
  double area = 0;  // the opaque part's bounding box, in pixels of a 3:4 window
};
// Nothing when the picture draws nothing a player can see.
std::optional<Glance> glanceAt(int width, int height, const std::vector<std::uint8_t>& rgba);

// How far apart two glances are: the share of the outline grid that differs, the share of
// colour not in common, and how many times the larger is the smaller.
struct Likeness {
  double outline = 0;
  double colours = 0;
  double sizes = 1;
  bool tooAlike() const;
};
Likeness likeness(const Glance& a, const Glance& b);

struct LookAlike {
  std::string first, second;
  Likeness likeness;
};
// Every pair of the named pictures too alike, but for the `intended` pairs (in either order).
std::vector<LookAlike> lookAlikes(const std::vector<std::pair<std::string, Glance>>& pictures,
                                  const std::vector<std::pair<std::string, std::string>>& intended);

// The sheet frames the scenes and popups name, each from the sprite-frame cache.
const std::vector<std::string>& fixedFrameNames();

}  // namespace content
