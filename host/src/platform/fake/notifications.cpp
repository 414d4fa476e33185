/*
 * Records shown notifications and queues the answers, user actions and closings on the loop, so no
 * callback runs inside the call that caused it. show() builds a reply that does the posting, and
 * either runs it at once or keeps it until release_held().
 */
#include "platform/fake/notifications.hpp"

#include <utility>

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

void Notifications::show(const NotificationSpec& spec, ShowDone done) {
    calls_of(platform_).record("notifications.show " + spec.title);
    Result<std::uint32_t> answer = std::unexpected(std::string());
    if (next_error_) {
        // The exchange clears the planned error, so it hits one show(). A failed one uses up no id
        // and does not join the shown list.
        answer = std::unexpected(*std::exchange(next_error_, std::nullopt));
    } else {
        answer = next_id_++;
        shown_.emplace_back(*answer, spec);
    }
    auto reply = [this, answer, done = std::move(done)] {
        platform_.loop().post([answer, done] { done(answer); });
    };
    // A planned failure is held back too, since the reply already carries its result.
    if (hold_)
        held_.push_back(std::move(reply));
    else
        reply();
}

void Notifications::release_held() {
    // Takes the whole list first, so held() is 0 before the replies post. The hold itself stays on
    // for later calls.
    auto replies = std::exchange(held_, {});
    for (auto& reply : replies)
        reply();
}

void Notifications::invoke_action(std::uint32_t id, std::string action_key) {
    platform_.loop().post([this, id, key = std::move(action_key)]() mutable {
        if (handler_)
            handler_(id, std::move(key));
    });
}

void Notifications::close(std::uint32_t id) {
    platform_.loop().post([this, id] {
        if (closed_handler_)
            closed_handler_(id);
    });
}

}  // namespace plat::fake
