#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/SettingsStore.h"

// What the crash writer stores at step n. Every key changes at every step, so a store holding
// keys from two different steps shows a half-applied flush.
namespace engine::testing::crash_writer {

inline constexpr const char* kCounterKey = "counter";
inline constexpr int kSlots = 15;

// Several pages long at most steps, so one flush spans many WAL frames.
inline std::string textFor(std::int64_t n) {
  const std::string unit = "ステージ" + std::to_string(n) + "/";
  const std::size_t length = 300 + static_cast<std::size_t>((n * 7919) % 9000);
  std::string text;
  while (text.size() < length) text += unit;
  return text;
}

inline void writeStep(SettingsStore& store, std::int64_t n) {
  store.setInt(kCounterKey, static_cast<int>(n));
  store.setString("text", textFor(n));
  store.setDouble("time", static_cast<double>(n) * 0.25 + 1.7e9);
  store.setFloat("exp", static_cast<float>(n) / 8.0f);
  store.setBool("odd", n % 2 == 1);
  store.setInt("R8YU_" + std::to_string(n % kSlots), static_cast<int>(n));
}

// Empty when the store holds a whole step; otherwise what is wrong.
inline std::string checkStep(const SettingsStore& store, std::int64_t n) {
  if (store.getString("text") != textFor(n)) return "text is not step " + std::to_string(n) + "'s";
  if (store.getDouble("time") != static_cast<double>(n) * 0.25 + 1.7e9) return "time differs";
  if (store.getFloat("exp") != static_cast<float>(n) / 8.0f) return "exp differs";
  if (store.getBool("odd") != (n % 2 == 1)) return "odd differs";
  if (store.getInt("R8YU_" + std::to_string(n % kSlots)) != n) return "slot differs";
  return {};
}

}  // namespace engine::testing::crash_writer
