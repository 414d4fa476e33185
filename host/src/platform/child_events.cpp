/*
 * A mutex-guarded queue that hands a child's events from the threads that push them to the threads
 * that wait. Closing refuses new events but keeps the queued ones, so readers drain those before
 * they get nullopt.
 */
#include "platform/child_processes.hpp"

namespace plat {

std::optional<ChildEvent> ChildEvents::next() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) {
        return std::nullopt;
    }
    ChildEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

// Nullopt means either that the timeout passed or that the queue is closed and drained; the result
// does not tell which.
std::optional<ChildEvent> ChildEvents::next_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) {
        return std::nullopt;
    }
    ChildEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

void ChildEvents::push(ChildEvent event) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        queue_.push_back(std::move(event));
    }
    cv_.notify_all();
}

void ChildEvents::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // Every blocked reader has to see closed_, so waking just one would leave the others waiting.
    cv_.notify_all();
}

}  // namespace plat
