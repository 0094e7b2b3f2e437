#pragma once

#include <memory>

namespace AppBase {

// One process-wide place where a callback object waits for the host's answer. The slot owns
// its object. It has no destructor on purpose: slots are globals, and an answer still waiting
// when the process ends must not run teardown code after the engine is gone.
template <class T>
class CallbackSlot {
 public:
  constexpr CallbackSlot() = default;
  CallbackSlot(const CallbackSlot&) = delete;
  CallbackSlot& operator=(const CallbackSlot&) = delete;

  // Keeps `object`; a different object held before is destroyed first.
  void store(std::unique_ptr<T> object) {
    if (object.get() == object_) {
      object.release();
      return;
    }
    clear();
    object_ = object.release();
  }
  // Hands the waiting object over and leaves the slot empty, so that the answer's function may
  // start a new operation that fills the slot again.
  std::unique_ptr<T> take() {
    T* object = object_;
    object_ = nullptr;
    return std::unique_ptr<T>(object);
  }
  void clear() { take().reset(); }
  T* get() const { return object_; }
  bool empty() const { return object_ == nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace AppBase
