// The wander swaps the standing picture and the walk picture, so the two must differ enough to
// read as a step rather than a slide: in the walk picture the body is up off the ground, and a
// good share of the creature's pixels change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/GameManager.h"
#include "engine/base/Engine.h"
#include "engine/textures/TextureCache.h"
#include "tests/game/story/StoryTestSupport.h"

namespace {

using story_test::StoryGame;

struct Silhouette {
  int top = -1;    // first row with an opaque pixel
  int opaque = 0;  // opaque pixels
};

bool opaqueAt(const engine::Texture2D& t, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) +
                         static_cast<std::size_t>(x)) *
                        4;
  return t.pixels()[i + 3] >= 200;
}

Silhouette silhouette(const engine::Texture2D& t) {
  Silhouette s;
  for (int y = 0; y < t.height(); ++y) {
    for (int x = 0; x < t.width(); ++x) {
      if (!opaqueAt(t, x, y)) continue;
      if (s.top < 0) s.top = y;
      ++s.opaque;
    }
  }
  return s;
}

class WalkFrames : public ::testing::Test, protected StoryGame {};

TEST_F(WalkFrames, EveryFormStepsVisiblyInItsWalk) {
  startAt(1, true, false);
  auto& cache = engine::Engine::current().textureCache();
  // Tall forms hop a little less so their tops stay on the picture; a walk that only leans
  // rises a few pixels and changes about a tenth of the outline.
  constexpr int kLeastRise = 12;
  constexpr double kLeastChangedShare = 0.25;
  for (int character = 1; character <= 12; ++character) {
    SCOPED_TRACE(character);
    const auto stand = cache.addImage(GameManager::characterName(character, 0));
    const auto walk = cache.addImage(GameManager::characterName(character, 1));
    ASSERT_TRUE(stand && walk);
    ASSERT_TRUE(stand->hasPixels() && walk->hasPixels());
    ASSERT_EQ(stand->width(), walk->width());
    ASSERT_EQ(stand->height(), walk->height());
    const Silhouette a = silhouette(*stand);
    const Silhouette b = silhouette(*walk);
    ASSERT_GT(a.opaque, 0);
    EXPECT_GE(a.top - b.top, kLeastRise) << "the body rises in the walk";
    int changed = 0;
    for (int y = 0; y < stand->height(); ++y) {
      for (int x = 0; x < stand->width(); ++x) {
        if (opaqueAt(*stand, x, y) != opaqueAt(*walk, x, y)) ++changed;
      }
    }
    EXPECT_GE(static_cast<double>(changed) / static_cast<double>(std::max(a.opaque, b.opaque)),
              kLeastChangedShare)
        << "the outline changes, not only the shading";
  }
}

// A body cut by the picture's edge shows as a flat top in the running game: every picture of
// every form (standing, walking and both EXP-up frames, the ones that jump) stays clear of the
// top. Glows and beams fade out before it, so only what is nearly opaque counts.
TEST_F(WalkFrames, NoPictureOfAFormIsCutAtItsTop) {
  startAt(1, true, false);
  auto& cache = engine::Engine::current().textureCache();
  constexpr int kClearRows = 3;
  for (int character = 1; character <= 12; ++character) {
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(GameManager::characterName(character, frame));
      const auto picture = cache.addImage(GameManager::characterName(character, frame));
      ASSERT_TRUE(picture && picture->hasPixels());
      int cut = 0;
      for (int y = 0; y < kClearRows; ++y) {
        for (int x = 0; x < picture->width(); ++x) cut += opaqueAt(*picture, x, y);
      }
      EXPECT_EQ(cut, 0) << "opaque pixels in the top rows";
    }
  }
}

}  // namespace
