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
    // A buffer of `size` bytes whose contents are unspecified (a recycled one when one is large
    // enough). Throws std::bad_alloc like any allocation.
    std::vector<std::uint8_t> take(std::size_t size);
    // Keeps a buffer for a later take(); small ones are not worth keeping.
    void give(std::vector<std::uint8_t> buffer);
    void clear() { spare_.clear(); }
    std::size_t spare_count() const { return spare_.size(); }

  private:
    static constexpr std::size_t kMinPooled = 1 << 20;
    static constexpr std::size_t kMaxSpare = 4;
    std::vector<std::vector<std::uint8_t>> spare_;
};

FramePool& frame_pool();

}  // namespace lirn::snip_pin
