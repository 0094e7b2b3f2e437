#pragma once

#include "bridge/CallbackSlots.h"
#include "bridge/Host.h"
#include "bridge/NativeBridge.h"
#include "tests/support/ScriptedHost.h"

namespace testing_support {

// A scripted host for one test: installed while the fixture lives, with a fresh bridge on it
// (the device texts are read from the scripted host) and empty callback slots at both ends.
// Destroy it before the engine: answers still waiting in the slots may hold the game's nodes.
// Needs lumetide_bridge_scripted.
class ScriptedHostFixture {
 public:
  ScriptedHostFixture() : previous_(AppBase::installHost(&host_)) {
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
  }
  ~ScriptedHostFixture() {
    AppBase::clearOneShotCallbackSlots();
    AppBase::NativeBridge::resetSharedInstance();
    AppBase::installHost(previous_);
  }
  ScriptedHostFixture(const ScriptedHostFixture&) = delete;
  ScriptedHostFixture& operator=(const ScriptedHostFixture&) = delete;

  AppBase::ScriptedHost& host() { return host_; }
  AppBase::ScriptedHost* operator->() { return &host_; }
  AppBase::NativeBridge& bridge() { return *AppBase::NativeBridge::sharedInstance(); }
  // Delivers the answers the host queued as "later"; call once before every frame.
  void pump() { host_.pump(); }

 private:
  AppBase::ScriptedHost host_;
  AppBase::Host* previous_;
};

}  // namespace testing_support
