#pragma once

// The two passes the title scene runs at every start, before anything else reads the store:
// the first-run pass (once per installation) and the one-time update pass. Neither flushes;
// the title scene flushes after both.
namespace SavedStatePasses {

// Returns true when this start was the installation's first.
bool runFirstRunPass();
void runUpdatePass();

}  // namespace SavedStatePasses
