#pragma once
// A set-once slot for the application handle. The snip windows' procedures run on user input,
// outside any command, and send their events through the handle that the first command stored.
#include <atomic>
#include <mutex>
#include <optional>

#include "framework/app.hpp"

namespace lirn::snip_pin {

class AppHandleSlot {
  public:
    // The first call stores the handle; later calls leave it. Safe from any thread: a caller that
    // races the first store waits until it is complete.
    void fill(const fw::App& app) {
        std::call_once(once_, [&] {
            app_ = app;
            filled_.store(true, std::memory_order_release);
        });
    }
    // The stored handle, or nullopt while the slot is empty.
    std::optional<fw::App> get() const {
        if (!filled_.load(std::memory_order_acquire))
            return std::nullopt;
        return app_;
    }
    bool filled() const { return filled_.load(std::memory_order_acquire); }

  private:
    std::once_flag once_;
    fw::App app_;
    std::atomic<bool> filled_{false};
};

}  // namespace lirn::snip_pin
