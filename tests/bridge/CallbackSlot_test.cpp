/*
 * Checks the slot that owns at most one waiting callback object, by logging when each stored
 * object is destroyed. Storing, taking and clearing are judged by that log and by what the slot
 * holds afterwards.
 */
#include "bridge/CallbackSlot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Tracked {
  Tracked(std::vector<std::string>& log, std::string label) : events(log), name(std::move(label)) {}
  ~Tracked() { events.push_back("destroyed " + name); }
  // A reference to the test's log, which is declared before the slot so that it outlives objects
  // still stored.
  std::vector<std::string>& events;
  std::string name;
};

TEST(CallbackSlot, StoringReplacesAndDestroysTheOldObjectFirst) {
  std::vector<std::string> events;
  AppBase::CallbackSlot<Tracked> slot;
  slot.store(std::make_unique<Tracked>(events, "a"));
  auto second = std::make_unique<Tracked>(events, "b");
  Tracked* b = second.get();
  slot.store(std::move(second));
  EXPECT_EQ(events, std::vector<std::string>{"destroyed a"});
  EXPECT_EQ(slot.get(), b);
  slot.clear();
  EXPECT_TRUE(slot.empty());
  EXPECT_EQ(events, (std::vector<std::string>{"destroyed a", "destroyed b"}));
}

TEST(CallbackSlot, TakingLeavesTheSlotEmptyForTheNextOperation) {
  std::vector<std::string> events;
  AppBase::CallbackSlot<Tracked> slot;
  slot.store(std::make_unique<Tracked>(events, "a"));
  // Ownership moves out here, so storing "b" must not destroy "a"; only the reset below does.
  std::unique_ptr<Tracked> taken = slot.take();
  EXPECT_TRUE(slot.empty());
  slot.store(std::make_unique<Tracked>(events, "b"));
  taken.reset();
  EXPECT_EQ(events, std::vector<std::string>{"destroyed a"});
  EXPECT_EQ(slot.get()->name, "b");
  slot.clear();
}

TEST(CallbackSlot, StoringNothingEmptiesTheSlot) {
  std::vector<std::string> events;
  AppBase::CallbackSlot<Tracked> slot;
  slot.store(std::make_unique<Tracked>(events, "a"));
  slot.store(nullptr);
  EXPECT_TRUE(slot.empty());
  EXPECT_EQ(events, std::vector<std::string>{"destroyed a"});
}

}  // namespace
