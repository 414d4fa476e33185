#pragma once
// At most `limit` events in any window of `window`: what a page may make the host do on the
// desktop (start the system browser) without flooding it.

#include <chrono>
#include <cstddef>
#include <deque>

namespace fw {

class RateLimit {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimit(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

    // Whether one more event at `now` stays within the limit; an admitted event counts.
    bool admit(Clock::time_point now) {
        while (!recent_.empty() && now - recent_.front() >= window_) {
            recent_.pop_front();
        }
        if (recent_.size() >= limit_) {
            return false;
        }
        recent_.push_back(now);
        return true;
    }

  private:
    std::size_t limit_;
    Clock::duration window_;
    std::deque<Clock::time_point> recent_;
};

}  // namespace fw
