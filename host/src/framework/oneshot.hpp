#pragma once
// One-shot channels: one value from one sender to one receiver. The receiver tells a value apart
// from a sender that went away without sending (RecvError::SenderDropped), so a waiter never
// hangs on work that was dropped (for example a closure queued to a main loop that has stopped).

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace fw {

enum class RecvError { SenderDropped, Timeout };

inline std::string recv_error_text(RecvError e) {
    return e == RecvError::SenderDropped ? "sender dropped" : "timed out";
}

namespace detail {
template <class T>
struct OneshotState {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class OneshotSender {
  public:
    OneshotSender() = default;
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneshotSender(const OneshotSender&) = delete;
    OneshotSender& operator=(const OneshotSender&) = delete;
    ~OneshotSender() { release(); }

    // Answers false when the receiver is gone (the value is dropped) or a value was sent before.
    bool send(T value) {
        auto s = std::move(state_);
        if (!s) {
            return false;
        }
        bool delivered;
        {
            std::lock_guard lock(s->mutex);
            delivered = !s->receiver_gone;
            if (delivered) {
                s->value.emplace(std::move(value));
            }
            s->sender_gone = true;
        }
        s->cv.notify_all();
        return delivered;
    }

    bool receiver_alive() const {
        if (!state_) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_gone;
    }

  private:
    void release() {
        if (auto s = std::move(state_)) {
            {
                std::lock_guard lock(s->mutex);
                s->sender_gone = true;
            }
            s->cv.notify_all();
        }
    }
    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
  public:
    OneshotReceiver() = default;
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    OneshotReceiver& operator=(OneshotReceiver&&) noexcept = default;
    OneshotReceiver(const OneshotReceiver&) = delete;
    OneshotReceiver& operator=(const OneshotReceiver&) = delete;
    ~OneshotReceiver() {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
        }
    }

    // Blocks until the value arrives or the sender is dropped.
    std::expected<T, RecvError> recv() {
        std::unique_lock lock(state_->mutex);
        state_->cv.wait(lock, [&] { return state_->value.has_value() || state_->sender_gone; });
        return take(lock);
    }

    template <class Rep, class Period>
    std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(state_->mutex);
        if (!state_->cv.wait_for(
                lock, timeout, [&] { return state_->value.has_value() || state_->sender_gone; })) {
            return std::unexpected(RecvError::Timeout);
        }
        return take(lock);
    }

    // Does not block: Timeout when nothing has happened yet.
    std::expected<T, RecvError> try_recv() {
        std::unique_lock lock(state_->mutex);
        if (!state_->value.has_value() && !state_->sender_gone) {
            return std::unexpected(RecvError::Timeout);
        }
        return take(lock);
    }

  private:
    std::expected<T, RecvError> take(std::unique_lock<std::mutex>&) {
        if (state_->value.has_value()) {
            T v = std::move(*state_->value);
            state_->value.reset();
            return v;
        }
        return std::unexpected(RecvError::SenderDropped);
    }
    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace fw
