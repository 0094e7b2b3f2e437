#pragma once

#include <chrono>

namespace engine {

// Lets background threads put off heavy work until a window has shown its first frame: the
// HTTP worker loading libcurl and the twenty-odd libraries under it while the first frame was
// decoded and drawn made that frame come about 9 ms (a quarter of the start) later.
// Open unless a window holds it, so headless runs and tests never wait.
namespace first_frame {

// A window is opening; its first frame is on the way.
void hold();
// The frame is on screen, or never will be.
void release();
// Returns once no window holds the gate, or after `atMost`.
void waitUntilShown(std::chrono::milliseconds atMost);

}  // namespace first_frame
}  // namespace engine
