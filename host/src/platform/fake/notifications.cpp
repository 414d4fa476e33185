#include "platform/fake/notifications.hpp"

#include <utility>

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

Result<std::uint32_t> Notifications::show(const NotificationSpec& spec) {
    calls_of(platform_).record("notifications.show " + spec.title);
    if (next_error_)
        return std::unexpected(*std::exchange(next_error_, std::nullopt));
    const std::uint32_t id = next_id_++;
    shown_.emplace_back(id, spec);
    return id;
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
