#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// The optional object of a notification: none, a text, an integer or a boxed bool.
using NotificationObject = std::variant<std::monostate, std::string, int, bool>;

// Named events. Every observer subscribed when a name is posted receives it, in the order of
// subscription; observers subscribed during the delivery wait for the next post, and an
// observer unsubscribed during the delivery is not called any more.
class NotificationCenter {
 public:
  using Handler = std::function<void(const NotificationObject&)>;
  using Watcher = std::function<void(std::string_view name, const NotificationObject&)>;

  // Move-only: dropping it unsubscribes. It may outlive the centre.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept;
    Subscription& operator=(Subscription&&) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void reset();
    bool active() const;
    const std::string& name() const;

   private:
    friend class NotificationCenter;
    struct Entry;
    struct Registry;
    Subscription(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry);
    std::weak_ptr<Registry> registry_;
    std::shared_ptr<Entry> entry_;
  };

  NotificationCenter();
  ~NotificationCenter();

  [[nodiscard]] Subscription subscribe(std::string name, Handler handler);
  void post(std::string_view name, const NotificationObject& object = {});
  // Sees every post before the observers do; for tests that record what was posted.
  [[nodiscard]] Subscription watchAll(Watcher watcher);
  std::size_t observerCount(std::string_view name) const;

 private:
  std::shared_ptr<Subscription::Registry> registry_;
};

}  // namespace engine
