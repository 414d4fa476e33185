// Fake notifications: records what was raised; tests pick actions.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/notifications.hpp"
#include "platform/platform.hpp"

namespace plat::fake {

class Notifications final : public plat::Notifications {
  public:
    explicit Notifications(Platform& platform) : platform_(platform) {}
    void set_action_handler(ActionHandler handler) override { handler_ = std::move(handler); }
    void set_closed_handler(ClosedHandler handler) override {
        closed_handler_ = std::move(handler);
    }
    // Answers from the loop, as a service does; held answers wait for release_held().
    void show(const NotificationSpec& spec, ShowDone done) override;

    // Test controls.
    const std::vector<std::pair<std::uint32_t, NotificationSpec>>& shown() const { return shown_; }
    // The user picks `action_key` on notification `id` (queued to the loop).
    void invoke_action(std::uint32_t id, std::string action_key);
    void fail_next_show(std::string error) { next_error_ = std::move(error); }
    // A service that takes the calls and does not answer them (until released).
    void hold_answers(bool hold) { hold_ = hold; }
    std::size_t held() const { return held_.size(); }
    void release_held();
    // Notification `id` goes away (queued to the loop).
    void close(std::uint32_t id);

  private:
    Platform& platform_;
    ActionHandler handler_;
    ClosedHandler closed_handler_;
    std::vector<std::pair<std::uint32_t, NotificationSpec>> shown_;
    std::optional<std::string> next_error_;
    bool hold_ = false;
    std::vector<std::function<void()>> held_;
    std::uint32_t next_id_ = 1;
};

}  // namespace plat::fake
