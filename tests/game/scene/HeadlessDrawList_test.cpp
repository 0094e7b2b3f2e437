// The headless game builds no draw list; nothing it does may depend on one being built.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/SaveKeys.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "scene/GameScene.h"
#include "tests/game/support/GameFixture.h"

using testing_support::GameFixture;

namespace {

// Writes a node and its children, in order, as one string, so two scenes can be compared by text.
// A visible childless node with tag 5 at 10,20, opaque and unscaled, gives 5@10,20v255s1/1a0[].
void describe(const engine::Node& node, std::ostringstream& out) {
  const engine::Vec2 p = node.getPosition();
  out << node.getTag() << '@' << p.x << ',' << p.y << (node.isVisible() ? 'v' : 'h')
      << int(node.getOpacity()) << 's' << node.getScaleX() << '/' << node.getScaleY() << 'a'
      << node.getNumberOfRunningActions() << '[';
  for (const auto& child : node.getChildren()) describe(*child, out);
  out << ']';
}

// Twenty simulated minutes of feeding, then the scene and the saved state written out.
std::string play(bool drawListEveryFrame) {
  GameFixture game;
  auto& h = game.h();
  // Set before the launch, so the opening too runs in the chosen mode.
  h.director().setDrawListOnDemand(!drawListEveryFrame);
  game.launchPastOpening();
  GameScene* scene = game.gameScene();
  if (!scene) return "no scene";
  // Counted from here, so lists built during the launch do not matter.
  const std::uint64_t builtBefore = h.director().drawListsBuilt();
  for (int s = 0; s < 20 * 60; ++s) {
    h.advanceWallClock(1);
    // Every fifth second the lowest visible food is tapped. The choice depends on the scene alone,
    // so both runs make the same taps as long as they agree.
    if (s % 5 == 0) {
      for (int i = 0; i < SaveKeys::kFoodSlots; ++i) {
        auto* food = scene->food(i)->foodSprite();
        if (!food->isVisible()) continue;
        const engine::Rect r = food->getWorldBoundingBox();
        h.tap({r.midX(), r.midY()});
        break;
      }
    }
    h.advanceFrames(60);
  }
  std::ostringstream out;
  // The mark makes the result differ from the drawn run and names the cause.
  if (!drawListEveryFrame && h.director().drawListsBuilt() != builtBefore) out << "drew! ";
  describe(*h.scene(), out);
  auto& store = h.settings();
  out << " exp " << store.getDouble(SaveKeys::kExp) << " stage " << store.getInt(SaveKeys::kStage)
      << " latest " << store.getDouble(SaveKeys::kLatestRespawn) << " born "
      << store.getDouble(SaveKeys::kFoodLastBorn);
  for (int i = 0; i < SaveKeys::kFoodSlots; ++i) {
    out << ' ' << store.getDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix, i));
  }
  return out.str();
}

}  // namespace

TEST(HeadlessDrawList, TheGamePlaysTheSameWithoutADrawListAsWithOneEveryFrame) {
  const std::string drawn = play(true);
  const std::string skipped = play(false);
  EXPECT_EQ(skipped.find("drew!"), std::string::npos);
  EXPECT_EQ(drawn, skipped);
  // Two runs that both returned "no scene" would compare equal; this rules that out.
  EXPECT_NE(drawn.find(" exp "), std::string::npos);
}
