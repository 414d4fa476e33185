/*
 * Remembers by window label which windows hold their next close, in a set guarded by one mutex;
 * setting a hold twice still leaves one, which a single take uses up.
 */
#include "lib/close_hold.hpp"

#include <memory>

#include "framework/log.hpp"
#include "lib/log_targets.hpp"

namespace lirn::lib {

void CloseHolds::set(std::string_view label, bool held) {
    std::lock_guard lock(mutex_);
    if (held) {
        held_.emplace(label);
    } else if (auto it = held_.find(label); it != held_.end()) {
        held_.erase(it);
    }
}

bool CloseHolds::take(std::string_view label) {
    // Looking up and erasing under one lock keeps two simultaneous close requests from both using
    // the same hold.
    std::lock_guard lock(mutex_);
    auto it = held_.find(label);
    if (it == held_.end()) {
        return false;
    }
    held_.erase(it);
    return true;
}

void CloseHolds::forget(std::string_view label) {
    set(label, false);
}

fw::Result<fw::Json> notebook_hold_close(const fw::App& app, const fw::WebviewWindow& window,
                                         bool held) {
    auto holds = app.state<CloseHolds>();
    if (!holds) {
        (void)app.manage(std::make_shared<CloseHolds>());
        // Fetched back from the application, so that the hold is written to the managed instance.
        holds = app.state<CloseHolds>();
    }
    holds->set(window.label(), held);
    fw::log::info(kAppTarget, "Window {} {} its close", window.label(),
                  held ? "holds" : "lets go of");
    return fw::Json(nullptr);
}

}  // namespace lirn::lib
