// The stages' music: long loops whose end flows into their start, and a change of music at
// every evolution.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tools/content/ContentValidator.h"

namespace content {
namespace {

const std::string kStorys = "Lists/Storys.plist";
// Below this a moment counts as silence (dBFS).
constexpr double kSilenceDb = -70;
// How far either side of the seam a click is looked for.
constexpr double kClickWindowSeconds = 0.05;
// A seam's jump may be this much above the largest step next to it, and always this large.
constexpr double kClickAllowance = 1.5;
constexpr float kClickFloor = 0.02f;

std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "/" + std::string(key);
}

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The RMS level (dBFS) of frames [from, to), all channels together.
double levelDb(const DecodedSound& sound, std::size_t from, std::size_t to) {
  const auto channels = static_cast<std::size_t>(sound.channels);
  double sum = 0;
  for (std::size_t i = from * channels; i < to * channels; ++i) {
    sum += static_cast<double>(sound.samples[i]) * static_cast<double>(sound.samples[i]);
  }
  const double count = static_cast<double>((to - from) * channels);
  return count > 0 && sum > 0 ? 10 * std::log10(sum / count) : -200.0;
}

float sample(const DecodedSound& sound, std::size_t frame, std::size_t channel) {
  return sound.samples[frame * static_cast<std::size_t>(sound.channels) + channel];
}

}  // namespace

std::vector<std::string> loopProblems(const DecodedSound& sound) {
  std::vector<std::string> problems;
  const double seconds = sound.seconds();
  if (seconds < ContentValidator::kLoopMinSeconds || seconds > ContentValidator::kLoopMaxSeconds) {
    problems.push_back("lasts " + oneDecimal(seconds) + " s; a stage's loop lasts " +
                       oneDecimal(ContentValidator::kLoopMinSeconds) + " to " +
                       oneDecimal(ContentValidator::kLoopMaxSeconds) + " s");
  }
  const auto channels = static_cast<std::size_t>(sound.channels);
  const std::size_t frames = channels ? sound.samples.size() / channels : 0;
  const auto window = static_cast<std::size_t>(ContentValidator::kSeamWindowSeconds *
                                               static_cast<double>(sound.rate));
  if (frames < 2 * window || window == 0) {
    problems.push_back("is too short to loop");
    return problems;
  }

  const double end = std::max(levelDb(sound, frames - window, frames), kSilenceDb);
  const double start = std::max(levelDb(sound, 0, window), kSilenceDb);
  if (std::abs(end - start) > ContentValidator::kSeamLevelDb) {
    problems.push_back("does not loop smoothly: its end is at " + oneDecimal(end) +
                       " dB and its start at " + oneDecimal(start) + " dB");
  }

  const auto near = static_cast<std::size_t>(kClickWindowSeconds * static_cast<double>(sound.rate));
  for (std::size_t ch = 0; ch < channels; ++ch) {
    float step = 0;
    for (std::size_t f = 1; f < near; ++f) {
      step = std::max(step, std::abs(sample(sound, f, ch) - sample(sound, f - 1, ch)));
      step = std::max(step,
                      std::abs(sample(sound, frames - f, ch) - sample(sound, frames - f - 1, ch)));
    }
    const float jump = std::abs(sample(sound, 0, ch) - sample(sound, frames - 1, ch));
    if (jump > std::max(kClickFloor, static_cast<float>(kClickAllowance) * step)) {
      problems.push_back("clicks where it loops: its last sample and its first are " +
                         oneDecimal(static_cast<double>(jump)) + " apart");
      break;
    }
  }
  return problems;
}

void ContentValidator::checkLoop(const std::string& path, const std::string& name) {
  const auto file = images_ / ("Sounds/bgm/" + name);
  // A missing or foreign file is reported where the list names it.
  if (!looksLikeMp3(file)) return;
  const auto sound = decodeMp3(file);
  if (!sound) {
    report_.add(kStorys, path, "sound Sounds/bgm/" + name + " cannot be decoded");
    return;
  }
  for (const auto& problem : loopProblems(*sound)) {
    report_.add(kStorys, path, "sound Sounds/bgm/" + name + " " + problem);
  }
}

void ContentValidator::checkMusic() {
  // Each track once, reported where it is first named.
  std::map<std::string, bool> checked;
  for (const auto& [n, stage] : stages_) {
    if (stage.bgm.empty() || !checked.emplace(stage.bgm, true).second) continue;
    checkLoop(join(std::to_string(n), "Bgm"), stage.bgm);
  }
  if (!bonusBgm_.empty() && checked.emplace(bonusBgm_, true).second) {
    checkLoop("Bonus/Bgm", bonusBgm_);
  }

  // An evolution brings a change of music.
  for (const auto& [n, stage] : stages_) {
    for (int m : nextStages(n)) {
      const auto next = stages_.find(m);
      if (next == stages_.end() || stage.bgm.empty() || next->second.bgm != stage.bgm) continue;
      report_.add(kStorys, join(std::to_string(m), "Bgm"),
                  "stage " + std::to_string(m) + " plays " + stage.bgm + " as stage " +
                      std::to_string(n) + " does, which leads to it");
    }
  }
}

}  // namespace content
