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

double truePeakDb(const DecodedSound& sound) {
  const auto channels = static_cast<std::size_t>(sound.channels);
  if (channels == 0 || sound.samples.empty()) return -200.0;
  const std::size_t frames = sound.samples.size() / channels;
  double peak = 0;
  for (float v : sound.samples) peak = std::max(peak, std::abs(static_cast<double>(v)));
  // Between samples a band-limited wave rises at most a few dB over them: a sound whose
  // samples stay 4 dB under the ceiling is under it, and is not searched.
  if (peak <= 0 || 20 * std::log10(peak) < ContentValidator::kTruePeakDb - 4) {
    return peak > 0 ? 20 * std::log10(peak) : -200.0;
  }
  // A wave crests between two samples next to the larger of them: each loud sample that
  // stands above its neighbours is interpolated on both sides, four points a sample. A loop
  // runs on from its end into its start, and an effect is silent around its ends, so the
  // samples beyond either end are taken from the other.
  constexpr int kTaps = 16;
  constexpr int kOversample = 4;
  double kernels[kOversample][2 * kTaps];
  for (int j = 1; j < kOversample; ++j) {
    for (int k = -kTaps + 1; k <= kTaps; ++k) {
      const double d = k - static_cast<double>(j) / kOversample;
      const double window = 0.5 + 0.5 * std::cos(M_PI * d / kTaps);
      kernels[j][k + kTaps - 1] = std::sin(M_PI * d) / (M_PI * d) * window;
    }
  }
  const auto at = [&](long f, std::size_t ch) {
    const long n = static_cast<long>(frames);
    return static_cast<double>(sample(sound, static_cast<std::size_t>(((f % n) + n) % n), ch));
  };
  const double loud = peak * 0.7;
  double found = peak;
  for (std::size_t ch = 0; ch < channels; ++ch) {
    for (long f = 0; f < static_cast<long>(frames); ++f) {
      const double here = std::abs(at(f, ch));
      if (here < loud || here < std::abs(at(f - 1, ch)) || here < std::abs(at(f + 1, ch))) {
        continue;
      }
      for (long from : {f - 1, f}) {
        for (int j = 1; j < kOversample; ++j) {
          double v = 0;
          for (int k = -kTaps + 1; k <= kTaps; ++k)
            v += at(from + k, ch) * kernels[j][k + kTaps - 1];
          found = std::max(found, std::abs(v));
        }
      }
    }
  }
  return found > 0 ? 20 * std::log10(found) : -200.0;
}

std::vector<std::string> loopProblems(const DecodedSound& sound, double minSeconds) {
  std::vector<std::string> problems;
  const double seconds = sound.seconds();
  if (seconds < minSeconds || seconds > ContentValidator::kLoopMaxSeconds) {
    problems.push_back("lasts " + oneDecimal(seconds) + " s; this loop must last " +
                       oneDecimal(minSeconds) + " to " +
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

void ContentValidator::checkLoop(const std::string& path, const std::string& name,
                                 double minSeconds) {
  const auto file = images_ / ("Sounds/bgm/" + name);
  // A missing or foreign file is reported where the list names it.
  if (!looksLikeMp3(file)) return;
  const auto sound = decodeMp3(file);
  if (!sound) {
    report_.add(kStorys, path, "sound Sounds/bgm/" + name + " cannot be decoded");
    return;
  }
  for (const auto& problem : loopProblems(*sound, minSeconds)) {
    report_.add(kStorys, path, "sound Sounds/bgm/" + name + " " + problem);
  }
}

void ContentValidator::checkMusic() {
  // Every stage its own track, each checked once where it is first named.
  std::map<std::string, int> firstStage;
  for (const auto& [n, stage] : stages_) {
    if (stage.bgm.empty()) continue;
    const auto [first, isNew] = firstStage.emplace(stage.bgm, n);
    if (!isNew) {
      report_.add(kStorys, join(std::to_string(n), "Bgm"),
                  "stage " + std::to_string(n) + " plays " + stage.bgm + " as stage " +
                      std::to_string(first->second) + " does; every stage has its own music");
      continue;
    }
    const bool longStage = stage.minutes > kLongStageMinutes;
    checkLoop(join(std::to_string(n), "Bgm"), stage.bgm,
              longStage ? kLongLoopMinSeconds : kLoopMinSeconds);
  }
  if (!bonusBgm_.empty() && !firstStage.contains(bonusBgm_)) {
    checkLoop("Bonus/Bgm", bonusBgm_, kBonusLoopMinSeconds);
  }
  checkPeaks();
}

void ContentValidator::checkPeaks() {
  for (const char* folder : {"Sounds/bgm", "Sounds/se"}) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(images_ / folder, error)) {
      if (entry.path().extension() == ".mp3") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      if (!looksLikeMp3(file)) continue;
      const auto sound = decodeMp3(file);
      if (!sound) continue;  // reported where a list names it
      const double peak = truePeakDb(*sound);
      if (peak > kTruePeakDb) {
        report_.add(std::string(folder) + "/" + file.filename().string(), "",
                    "peaks at " + oneDecimal(peak) + " dBTP; every sound stays under " +
                        oneDecimal(kTruePeakDb) + " dBTP");
      }
    }
  }
}

}  // namespace content
