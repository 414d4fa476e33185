// The fake backend's main loop: stepped by hand, with a manual clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/main_loop.hpp"

namespace plat::fake {

class Loop final : public MainLoop {
  public:
    Loop();

    bool post(std::function<void()> task) override;
    TimerId add_timer(std::chrono::milliseconds interval, std::function<bool()> tick) override;
    void cancel_timer(TimerId id) override;
    // Runs tasks and timers (advancing the clock to the next timer when nothing else is ready, and
    // otherwise waiting for posts from other threads) until quit().
    int run() override;
    void quit(int code) override;
    void set_terminate_handler(std::function<void()> handler) override;
    bool is_main_thread() const override;
    bool stopped() const override;
    std::chrono::steady_clock::time_point now() const override;

    // Test controls (main thread). step() runs every task queued so far, including tasks those
    // tasks queue, and answers how many ran.
    int step();
    // Moves the clock on and fires the timers that fall due, in time order (running queued tasks
    // in between).
    void advance(std::chrono::milliseconds by);
    std::size_t queued() const;
    // Makes the calling thread the main thread (the constructing thread is by default).
    void adopt_current_thread();
    // Waits (bounded) until some task is queued; for tests that wait for another thread's post.
    bool wait_for_task(std::chrono::milliseconds timeout);
    std::optional<int> exit_code() const;
    // The desktop asks the program to end (as SIGTERM would); the handler runs from the queue.
    void request_termination();

  private:
    struct Timer {
        TimerId id;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
        std::function<bool()> tick;
    };
    bool fire_next_due_timer(std::chrono::steady_clock::time_point limit);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::vector<Timer> timers_;
    TimerId next_timer_ = 1;
    std::chrono::steady_clock::time_point now_{};
    std::thread::id main_thread_;
    bool stopped_ = false;
    std::optional<int> exit_code_;
    std::function<void()> terminate_;
};

}  // namespace plat::fake
