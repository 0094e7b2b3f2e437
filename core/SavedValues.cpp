/*
 * Forces stored numbers into the ranges the game can work with. The plain conversions only return
 * the corrected value; the two timeAtMost functions also write back a time they had to pull
 * nearer.
 */
#include "core/SavedValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/SaveKeys.h"
#include "engine/storage/SettingsStore.h"

namespace SavedValues {

namespace {
// Whole seconds a double holds exactly; hundreds of millions of years.
constexpr double kLatestWholeSecond = 9007199254740992.0;  // 2^53
}  // namespace

int stage(int stored) {
  return std::clamp(stored, 1, SaveKeys::kStages);
}

int count(int stored) {
  // Stops one below the largest int, so the caller's "+ 1" cannot overflow.
  return std::clamp(stored, 0, std::numeric_limits<int>::max() - 1);
}

float exp(float stored) {
  // Tested first because clamp's comparisons are all false for NaN and would let it through.
  if (std::isnan(stored)) return 0.0f;
  return std::clamp(stored, 0.0f, kMaxExp);
}

std::int64_t wholeSeconds(double stored) {
  if (!(stored > 0.0)) return 0;  // NaN too
  // Limited before the cast, since converting infinity or a too large double to an integer is
  // undefined.
  return static_cast<std::int64_t>(std::min(stored, kLatestWholeSecond));
}

std::int64_t timeAtMost(engine::SettingsStore& store, std::string_view key, std::int64_t now,
                        std::int64_t maxAhead) {
  std::int64_t t = wholeSeconds(store.getDouble(key));
  // With now 1000 and maxAhead 600, a stored 5000 becomes 1600 and is saved, while 1500 is
  // returned without a write.
  if (bringWithin(t, now, maxAhead)) {
    store.setDouble(key, static_cast<double>(t));
    (void)store.flush();
  }
  return t;
}

std::int64_t timeAtMostInt(engine::SettingsStore& store, std::string_view key, std::int64_t now,
                           std::int64_t maxAhead) {
  std::int64_t t = std::max<std::int64_t>(store.getInt64(key), 0);
  if (bringWithin(t, now, maxAhead)) {
    store.setInt64(key, t);
    (void)store.flush();
  }
  return t;
}

}  // namespace SavedValues
