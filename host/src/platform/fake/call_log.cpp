/*
 * Keeps the ordered list of calls under one mutex. Queries return copies or plain answers, so a
 * result stays valid while other threads go on recording.
 */
#include "platform/fake/call_log.hpp"

#include <algorithm>

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

void CallLog::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> CallLog::all() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> CallLog::starting_with(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_) {
        if (c.starts_with(prefix)) {
            out.push_back(c);
        }
    }
    return out;
}

// Matches a whole entry, arguments included; use starting_with for a part.
bool CallLog::contains(std::string_view call) const {
    std::lock_guard lock(mutex_);
    return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
}

void CallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The downcast is unchecked, so the platform passed in must really be a FakePlatform.
CallLog& calls_of(Platform& platform) {
    return static_cast<FakePlatform&>(platform).calls();
}

}  // namespace plat::fake
