/*
 * Records each URI it is asked to open, in call order and with repeats, and reports success
 * without opening anything.
 */
#include "platform/fake/fake_areas.hpp"

namespace plat::fake {

Launcher::Launcher(Platform& platform) : platform_(platform) {}

Status Launcher::open_uri(const std::string& uri) {
    calls_of(platform_).record("launcher.open_uri " + uri);
    std::lock_guard lock(mutex_);
    opened_.push_back(uri);
    return {};
}

std::vector<std::string> Launcher::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace plat::fake
