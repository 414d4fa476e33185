/*
 * Plays the single-instance check without contacting another process: a preset flag decides
 * whether claim() succeeds. A successful claim stores the callback that second_start() later
 * queues to the platform's loop. The methods here take the mutex around the stored callback, id
 * and hand-over.
 */
#include "platform/fake/single_instance.hpp"

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

Result<bool> SingleInstance::claim(const std::string& app_id, const std::vector<std::string>& args,
                                   const std::string& cwd, SecondStart on_second_start) {
    calls_of(platform_).record("single_instance.claim " + app_id);
    std::lock_guard lock(mutex_);
    claimed_id_ = app_id;
    if (other_running_) {
        handed_over_ = HandOver{args, cwd};
        return false;
    }
    handler_ = std::move(on_second_start);
    return true;
}

void SingleInstance::second_start(std::vector<std::string> args, std::string cwd) {
    // Copied under the lock and posted after its release; without a successful claim nothing is
    // queued.
    SecondStart handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (!handler)
        return;
    platform_.loop().post([handler, args = std::move(args), cwd = std::move(cwd)]() mutable {
        handler(std::move(args), std::move(cwd));
    });
}

std::optional<SingleInstance::HandOver> SingleInstance::handed_over() const {
    std::lock_guard lock(mutex_);
    return handed_over_;
}

std::optional<std::string> SingleInstance::claimed_id() const {
    std::lock_guard lock(mutex_);
    return claimed_id_;
}

}  // namespace plat::fake
