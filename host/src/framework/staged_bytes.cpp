#include "framework/staged_bytes.hpp"

#include <algorithm>

namespace fw {

void StagedBytes::drop_expired(Clock::time_point now) {
    std::erase_if(entries_, [&](const Entry& e) { return now - e.staged >= kLifetime; });
}

void StagedBytes::put(plat::WindowId window, std::string ref, std::vector<std::uint8_t> bytes,
                      Clock::time_point now) {
    std::vector<std::uint8_t> dropped;  // freed after the lock is released
    std::lock_guard lock(mutex_);
    drop_expired(now);
    if (entries_.size() >= kMaxHeld) {
        dropped = std::move(entries_.front().bytes);
        entries_.pop_front();
    }
    entries_.push_back(Entry{window, std::move(ref), std::move(bytes), now});
}

std::optional<std::vector<std::uint8_t>> StagedBytes::take(plat::WindowId window,
                                                           std::string_view ref,
                                                           Clock::time_point now) {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.window == window && e.ref == ref; });
    if (it == entries_.end())
        return std::nullopt;
    auto bytes = std::move(it->bytes);
    entries_.erase(it);
    return bytes;
}

void StagedBytes::forget(plat::WindowId window) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
}

std::size_t StagedBytes::held() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace fw
