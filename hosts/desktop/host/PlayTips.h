#pragma once

#include <string>
#include <vector>

namespace desktop {

// Short hints about how the game plays, shown where a phone would show an advert: in the menu's
// empty lower part and on the pause between screens. Each is true of the game as it is.
const std::vector<std::string>& playTips();
// The tips in turn: every call gives the next one, from the first again after the last.
const std::string& nextPlayTip();

}  // namespace desktop
