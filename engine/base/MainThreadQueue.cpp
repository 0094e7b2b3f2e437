/*
 * Passes closures between threads through one mutex-guarded vector.
 */
#include "engine/base/MainThreadQueue.h"

namespace engine {

void MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

void MainThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // The swap lets tasks run unlocked, so one may call `post` without deadlocking.
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(mutex_);
  return tasks_.empty();
}

}  // namespace engine
