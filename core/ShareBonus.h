#pragma once

// A share the player finished with its bonus offered: the bonus is pending until the main scene
// hands it out, and it is saved at once. The bridge runs it on the host's answer; the
// application installs it at launch (AppBase::NativeBridge::SetShareBonusRule).
namespace ShareBonus {

void earn();

}  // namespace ShareBonus
