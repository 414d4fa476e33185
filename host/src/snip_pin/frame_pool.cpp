#include "snip_pin/frame_pool.hpp"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace lirn::snip_pin {

std::vector<std::uint8_t> FramePool::take(std::size_t size) {
    // The smallest spare whose memory is large enough.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->capacity() >= size && (best == spare_.end() || it->capacity() < best->capacity())) {
            best = it;
        }
    }
    if (best != spare_.end()) {
        std::vector<std::uint8_t> buffer = std::move(*best);
        spare_.erase(best);
        // Only bytes beyond the buffer's previous size are touched here.
        buffer.resize(size);
        return buffer;
    }
    // A new buffer gets headroom: frames grow step by step while a pin is zoomed, and memory
    // that is reserved but never written costs nothing.
    return fresh_buffer(size, size >= kMinPooled ? size + size / 4 : size);
}

std::vector<std::uint8_t> fresh_buffer(std::size_t size, std::size_t capacity) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(std::max(size, capacity));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole 2 MiB blocks inside the buffer can become huge pages; advise those.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (buffer.capacity() >= 2 * kHugePage) {
        const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
        if (last > first)
            (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    buffer.resize(size);
    return buffer;
}

void FramePool::give(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() < kMinPooled || buffer.capacity() > kMaxPooled)
        return;
    if (spare_.size() >= kMaxSpare) {
        // Replace the smallest spare when this one is larger.
        auto smallest = std::min_element(spare_.begin(), spare_.end(), [](auto& a, auto& b) {
            return a.capacity() < b.capacity();
        });
        if (smallest->capacity() < buffer.capacity())
            *smallest = std::move(buffer);
        return;
    }
    spare_.push_back(std::move(buffer));
}

std::size_t FramePool::spare_bytes() const {
    std::size_t bytes = 0;
    for (const auto& buffer : spare_)
        bytes += buffer.capacity();
    return bytes;
}

void FramePool::user_closed() {
    if (users_ > 0)
        --users_;
    if (users_ == 0) {
        clear();
        spare_.shrink_to_fit();
#if defined(__GLIBC__)
        // Frames just under the C library's mapping threshold live on its heap, which keeps
        // freed memory for reuse; a closed pin or overlay should leave none of it behind.
        malloc_trim(0);
#endif
    }
}

void map_large_buffers_directly() {
#if defined(__GLIBC__)
    (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kDirectMapBytes));
#endif
}

FramePool& frame_pool() {
    thread_local FramePool pool;
    return pool;
}

}  // namespace lirn::snip_pin
