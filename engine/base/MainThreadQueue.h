#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Work handed to the main thread by other threads (HTTP responses, for example).
// `post` may be called from any thread; `drain` runs on the main thread once per frame.
class MainThreadQueue {
 public:
  void post(std::function<void()> task);
  // Runs every task posted before the call, in posting order. Tasks posted while draining
  // wait for the next frame, so a task that re-posts itself cannot stall a frame.
  void drain();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace engine
