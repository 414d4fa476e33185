// The event loop of the main thread. Every window-system call happens on the thread that runs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace plat {

using TimerId = std::uint64_t;

class MainLoop {
  public:
    virtual ~MainLoop() = default;

    // Queues `task` to run on the main thread. Callable from any thread; tasks run in the order
    // they were posted. Answers false (and drops the task) once the loop has stopped.
    virtual bool post(std::function<void()> task) = 0;

    // Main thread only. Calls `tick` after `interval` and again every `interval` while it answers
    // true.
    virtual TimerId add_timer(std::chrono::milliseconds interval, std::function<bool()> tick) = 0;
    virtual void cancel_timer(TimerId id) = 0;

    // Main thread only. Runs until quit() and answers the code given to it. Tasks still queued when
    // the loop stops are dropped (destroyed without running).
    virtual int run() = 0;
    // Main thread only. Stops the loop; from this moment post() answers false.
    virtual void quit(int code) = 0;

    // `handler` runs on the main thread when the desktop asks the program to end (SIGTERM,
    // SIGINT, SIGHUP: logout, shutdown, kill), so that it can end through its normal exit path.
    virtual void set_terminate_handler(std::function<void()> handler) = 0;

    virtual bool is_main_thread() const = 0;
    virtual bool stopped() const = 0;

    // Monotonic clock of the loop (manual in the fake backend).
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

}  // namespace plat
