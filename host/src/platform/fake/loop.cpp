/*
 * Runs posted tasks first in, first out, and fires timers by a clock that moves only when the loop
 * moves it. Tasks and timers sit under one mutex, which is released before a task or tick is
 * called, so either may post, add a timer or quit. step() drains the tasks, advance() walks
 * through the due timers up to a limit, and run() does both until quit(). After quit(), post()
 * answers false.
 */
#include "platform/fake/loop.hpp"

#include <algorithm>

namespace plat::fake {

Loop::Loop() : main_thread_(std::this_thread::get_id()) {}

bool Loop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return false;
        }
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
    return true;
}

TimerId Loop::add_timer(std::chrono::milliseconds interval, std::function<bool()> tick) {
    std::lock_guard lock(mutex_);
    TimerId id = next_timer_++;
    timers_.push_back(Timer{id, interval, now_ + interval, std::move(tick)});
    return id;
}

void Loop::cancel_timer(TimerId id) {
    std::lock_guard lock(mutex_);
    // Reaches only timers in the list. One whose tick is running has been taken out, and its
    // return value decides whether it goes back.
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

int Loop::step() {
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                return ran;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

bool Loop::fire_next_due_timer(std::chrono::steady_clock::time_point limit) {
    Timer timer;
    {
        std::lock_guard lock(mutex_);
        // Among timers due at the same moment the one nearest the front goes first; a timer that
        // is set again joins at the back.
        auto it = std::min_element(timers_.begin(), timers_.end(),
                                   [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (it == timers_.end() || it->due > limit) {
            return false;
        }
        // A timer may be due in the past, for example with a negative interval; max() keeps the
        // clock from going back.
        now_ = std::max(now_, it->due);
        timer = std::move(*it);
        timers_.erase(it);
    }
    if (timer.tick()) {
        std::lock_guard lock(mutex_);
        // The next due time counts from the clock after the tick. With an interval of 10 ms added
        // at 0, advance(25) fires at 10 and 20, leaves the clock at 25, and the next tick is due
        // at 30.
        timer.due = now_ + timer.interval;
        timers_.push_back(std::move(timer));
    }
    return true;
}

void Loop::advance(std::chrono::milliseconds by) {
    auto limit = now() + by;
    // Tasks already waiting run at the old time, and a timer they add can still fire within this
    // advance.
    step();
    while (fire_next_due_timer(limit)) {
        step();
    }
    std::lock_guard lock(mutex_);
    now_ = limit;
}

int Loop::run() {
    for (;;) {
        step();
        {
            std::unique_lock lock(mutex_);
            if (stopped_) {
                break;
            }
            // A task may have arrived since step() returned. Tasks go before timers, so start
            // again.
            if (!tasks_.empty()) {
                continue;
            }
            if (timers_.empty()) {
                // With no task and no timer, only another thread can bring work or quit. The
                // condition is checked again on each wake-up, so a spurious one does no harm.
                cv_.wait(lock, [this] { return !tasks_.empty() || stopped_; });
                continue;
            }
        }
        // With no upper limit the earliest timer counts as due, so the clock jumps to it without
        // any real waiting.
        fire_next_due_timer(std::chrono::steady_clock::time_point::max());
    }
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
        // quit() has emptied the list, but a tick that called quit() and then answered true was
        // put back afterwards.
        timers_.clear();
    }
    dropped.clear();
    return exit_code_.value_or(0);
}

void Loop::quit(int code) {
    // Declared outside the locked block, so the tasks and timers are destroyed after the lock is
    // released. What they captured may call the loop from a destructor, which would otherwise lock
    // the mutex twice.
    std::deque<std::function<void()>> dropped;
    std::vector<Timer> dropped_timers;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        exit_code_ = code;
        dropped.swap(tasks_);
        dropped_timers.swap(timers_);
    }
    cv_.notify_all();
}

void Loop::set_terminate_handler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    terminate_ = std::move(handler);
}

void Loop::request_termination() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = terminate_;
    }
    if (handler) {
        // Queued rather than called here, so the handler runs as an ordinary task; after quit() it
        // is refused like any other.
        post(std::move(handler));
    }
}

bool Loop::is_main_thread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == main_thread_;
}

bool Loop::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::chrono::steady_clock::time_point Loop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t Loop::queued() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void Loop::adopt_current_thread() {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
}

bool Loop::wait_for_task(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // True also when the loop has stopped, so it does not prove that a task is there.
    return cv_.wait_for(lock, timeout, [this] { return !tasks_.empty() || stopped_; });
}

std::optional<int> Loop::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

}  // namespace plat::fake
