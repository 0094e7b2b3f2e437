#pragma once

// What evolution and rebirth both save when a stage begins afresh: the stage number, no EXP,
// every main-scene food slot due at once and no branch food eaten. Each caller adds its own
// keys and flushes them together.
namespace StageReset {

void beginStage(int stage);

}  // namespace StageReset
