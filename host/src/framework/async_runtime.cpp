/*
 * Runs queued tasks on a fixed set of threads that share one mutex-guarded state. Spawning appends
 * to the queue and wakes one worker, which takes the oldest task and runs it with the mutex
 * released. Shutdown sets the stop flag and empties the queue in one locked step, then waits for
 * the count of running workers to reach zero. Each worker holds its own reference to the state, so
 * a detached one can still use it after the runtime object is gone.
 */
#include "framework/async_runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/fmt.hpp"
#include "framework/log.hpp"
#include "framework/thread_names.hpp"
#include "platform/thread_name.hpp"

namespace fw {

struct AsyncRuntime::Shared {
    std::mutex mutex;
    std::condition_variable work_cv;
    std::condition_variable idle_cv;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::size_t running_workers = 0;
    std::vector<std::thread> threads;
};

namespace {

void worker_loop(std::shared_ptr<AsyncRuntime::Shared> s, std::size_t index);

}  // namespace

AsyncRuntime::AsyncRuntime(std::size_t workers) : shared_(std::make_shared<Shared>()) {
    if (workers == 0) {
        workers = 1;
    }
    std::lock_guard lock(shared_->mutex);
    for (std::size_t i = 0; i < workers; ++i) {
        // Counted before the thread exists, so that shutdown can't read zero while a worker is
        // still starting up.
        shared_->running_workers++;
        shared_->threads.emplace_back([s = shared_, i] { worker_loop(s, i); });
    }
}

AsyncRuntime::~AsyncRuntime() {
    shutdown();
}

bool AsyncRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) {
            return false;
        }
        shared_->queue.push_back(std::move(task));
    }
    shared_->work_cv.notify_one();
    return true;
}

void AsyncRuntime::shutdown(std::chrono::milliseconds grace) {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(shared_->mutex);
        // The threads were moved out by an earlier call, so a repeated shutdown, such as the
        // destructor's, ends here.
        if (shared_->threads.empty()) {
            return;
        }
        shared_->stopping = true;
        dropped.swap(shared_->queue);
        threads.swap(shared_->threads);
    }
    shared_->work_cv.notify_all();
    // Done without the mutex: destroying a task runs the destructors of its captures, and one that
    // called spawn would otherwise deadlock.
    dropped.clear();  // their responders and senders report "dropped" to whoever waits
    bool all_done;
    {
        std::unique_lock lock(shared_->mutex);
        all_done =
            shared_->idle_cv.wait_for(lock, grace, [&] { return shared_->running_workers == 0; });
    }
    for (auto& t : threads) {
        if (all_done) {
            t.join();
        } else {
            // A task still blocked (for example on a pipe) ends with the process.
            t.detach();
        }
    }
    if (!all_done) {
        log::warn("framework", "async runtime: workers still busy at exit were left running");
    }
}

std::size_t AsyncRuntime::workers() const {
    std::lock_guard lock(shared_->mutex);
    // Answers 0 once shutdown has taken the threads.
    return shared_->threads.size();
}

std::size_t default_worker_count() {
    const unsigned hw = std::thread::hardware_concurrency();
    // An unknown core count (0) gives 2, a single core 2, and 8 cores 4.
    return std::clamp<std::size_t>(hw == 0 ? 2 : hw, 2, 4);
}

namespace {

void worker_loop(std::shared_ptr<AsyncRuntime::Shared> s, std::size_t index) {
    plat::set_current_thread_name(fw::fmt("{}-{}", thread_names::kAsyncWorker, index));
    for (;;) {
        // Declared inside the loop so that a finished task and its captures are destroyed before
        // the worker waits again.
        std::function<void()> task;
        {
            std::unique_lock lock(s->mutex);
            s->work_cv.wait(lock, [&] { return s->stopping || !s->queue.empty(); });
            if (s->stopping && s->queue.empty()) {
                break;
            }
            task = std::move(s->queue.front());
            s->queue.pop_front();
        }
        // An exception leaving a thread's function would terminate the process.
        try {
            task();
        } catch (const std::exception& e) {
            log::error("framework", "async task failed: {}", e.what());
        } catch (...) {
            log::error("framework", "async task failed with an unknown exception");
        }
    }
    std::lock_guard lock(s->mutex);
    s->running_workers--;
    s->idle_cv.notify_all();
}

}  // namespace

}  // namespace fw
