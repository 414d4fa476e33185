#pragma once
// The async runtime: a small pool of worker threads that runs tasks handed to it (the host's
// asynchronous commands, background tasks). A task that needs the main thread queues its window
// work there (App::run_on_main_thread) and may wait for the outcome on a one-shot channel; the main
// thread itself never waits for a worker.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace fw {

class AsyncRuntime {
  public:
    // `workers` threads named "lirn-async-<n>".
    explicit AsyncRuntime(std::size_t workers);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Queues a task; answers false once the runtime is shutting down (the task is dropped).
    bool spawn(std::function<void()> task);

    // Stops taking tasks, drops those not yet started and waits (up to `grace`) for the running
    // ones; workers still busy after that are left to end with the process.
    void shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

    std::size_t workers() const;

    struct Shared;  // the queue and the workers' bookkeeping (async_runtime.cpp)

  private:
    std::shared_ptr<Shared> shared_;
};

// One worker per core, at least two and at most four.
std::size_t default_worker_count();

}  // namespace fw
