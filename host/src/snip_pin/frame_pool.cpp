#include "snip_pin/frame_pool.hpp"

#include <algorithm>

namespace snip_pin {

std::vector<std::uint8_t> FramePool::take(std::size_t size) {
    // The smallest spare that is large enough.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->size() >= size && (best == spare_.end() || it->size() < best->size()))
            best = it;
    }
    if (best == spare_.end())
        return std::vector<std::uint8_t>(size);
    std::vector<std::uint8_t> buffer = std::move(*best);
    spare_.erase(best);
    buffer.resize(size);  // shrinking keeps the memory
    return buffer;
}

void FramePool::give(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() < kMinPooled)
        return;
    buffer.resize(buffer.capacity());  // only grows within memory that is already there
    if (spare_.size() >= kMaxSpare) {
        // Drop the smallest spare to make room.
        auto smallest = std::min_element(spare_.begin(), spare_.end(),
                                         [](auto& a, auto& b) { return a.size() < b.size(); });
        if (smallest->size() >= buffer.size())
            return;
        *smallest = std::move(buffer);
        return;
    }
    spare_.push_back(std::move(buffer));
}

FramePool& frame_pool() {
    thread_local FramePool pool;
    return pool;
}

}  // namespace snip_pin
