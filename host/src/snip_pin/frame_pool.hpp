#pragma once
// Recycled pixel buffers. A whole-screen frame is tens of megabytes; allocating a fresh one per
// frame costs more in page faults and zero-filling than drawing it. Frames are drawn on one
// thread (the main thread), so each thread has its own pool.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lirn::snip_pin {

class FramePool {
  public:
    // Buffers smaller than this are not worth keeping.
    static constexpr std::size_t kMinPooled = 1 << 20;
    // Nor larger than a frame of a 3840 × 2160 screen with a pin's margin and the headroom take()
    // reserves: a pin zoomed beyond the screen draws into memory of its own, given back after.
    static constexpr std::size_t kMaxPooled = std::size_t{3840 + 24} * (2160 + 24) * 4 * 5 / 4;
    static constexpr std::size_t kMaxSpare = 3;

    // A buffer of `size` bytes whose contents are unspecified (a recycled one when one is large
    // enough). Throws std::bad_alloc like any allocation.
    std::vector<std::uint8_t> take(std::size_t size);
    // Keeps a buffer for a later take() when its size is worth keeping.
    void give(std::vector<std::uint8_t> buffer);
    void clear() { spare_.clear(); }
    std::size_t spare_count() const { return spare_.size(); }
    std::size_t spare_bytes() const;

    // The windows that draw from the pool (the overlay and each pin). When the last one has
    // closed, the spare buffers are freed: nothing is kept for a next capture that may never come.
    void user_opened() { ++users_; }
    void user_closed();
    std::size_t users() const { return users_; }

  private:
    std::vector<std::vector<std::uint8_t>> spare_;
    std::size_t users_ = 0;
};

FramePool& frame_pool();

// Large buffers (pictures, frames) are mapped each on its own and unmapped when freed, so that a
// closed overlay or pin gives its memory back at once. Left to itself the C library raises that
// size to the largest buffer freed so far and serves the next ones from its heaps, where a worker
// thread's heap keeps them for good. Call once at process start, before other threads run.
void map_large_buffers_directly();
inline constexpr std::size_t kDirectMapBytes = std::size_t{4} << 20;

// A new buffer of `size` bytes, zero-filled. A large one asks the system for huge pages before it
// is first touched: a whole-screen buffer in small pages costs thousands of page faults, more
// than the drawing or decoding that fills it.
std::vector<std::uint8_t> fresh_buffer(std::size_t size, std::size_t capacity = 0);

}  // namespace lirn::snip_pin
