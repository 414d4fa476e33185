/*
 * Routes the framework's run events to the parts of the host that react to them. Exit events go
 * straight to stopping the back end; for window events the order of the checks matters, since a
 * main-window close or a held close returns early and the project-window rule comes last. The main
 * window's close is replaced by a quit sequence that closes the other windows, stops the back end
 * and then exits. The options are shared by the whole handler, so the quit and exit paths use the
 * same port clearing.
 */
#include "lib/run_events.hpp"

#include <memory>

#include "api_process/companion.hpp"
#include "api_process/port_listeners.hpp"
#include "framework/log.hpp"
#include "lib/close_hold.hpp"
#include "lib/log_targets.hpp"
#include "lib/webview_wakeup.hpp"
#include "main_webview_visibility/visibility.hpp"

namespace lirn::lib {
namespace {

// A project window never stays minimised while it produces events: it is restored and its
// always-on-top state asserted again.
void on_window_event(const fw::App& app, const std::string& label, const fw::WindowEvent& event) {
    if (!label.starts_with("project-mode-")) {
        return;
    }
    const bool relevant = std::holds_alternative<fw::window_event::Resized>(event) ||
                          std::holds_alternative<fw::window_event::Moved>(event) ||
                          std::holds_alternative<fw::window_event::Focused>(event);
    if (!relevant) {
        return;
    }
    auto window = app.get_webview_window(label);
    if (!window) {
        return;
    }
    auto minimised = window->is_minimized();
    // A failed query is treated like a window that is not minimised: nothing is changed.
    if (!minimised || !*minimised) {
        return;
    }
    (void)window->unminimize();
    (void)window->show();
    // Only a window that already is always on top has the state set again; an ordinary one is not
    // promoted.
    if (auto on_top = window->is_always_on_top(); on_top && *on_top) {
        (void)window->set_always_on_top(true);
    }
}

// Called from the main window's close and from both exit events, so a single quit can come through
// here more than once.
void stop_api(const fw::App& app, const RunEventOptions& options) {
    api_process::stop_api_if_managed(app, options.kill_port_listeners);
}

// The order is native windows, then web-view windows, then the back end, and app.exit last,
// because the earlier steps still need the running application.
void on_main_close_requested(const fw::App& app, const RunEventOptions& options) {
    fw::log::info(kAppTarget, "Main window close requested; quitting Lirn (floaters + API)");
    for (const auto& close : options.close_native_windows) {
        close(app);
    }
    for (const auto& window : app.webview_windows()) {
        if (!closes_at_quit(window.label())) {
            continue;
        }
        // A window that fails to close is logged and passed over, so it cannot hold up the rest of
        // the quit.
        if (auto closed = window.close(); !closed) {
            fw::log::warn(kAppTarget, "Failed to close window {}: {}", window.label(),
                          closed.error());
        }
    }
    stop_api(app, options);
    app.exit(0);
}

}  // namespace

// The label "main" matches neither prefix, so the quit loop does not ask the main window to close
// again; app.exit deals with it.
bool closes_at_quit(std::string_view label) {
    return label.starts_with("project-mode-") || label.starts_with("snip-");
}

RunEventOptions host_run_event_options() {
    RunEventOptions options;
    options.kill_port_listeners = [] {
        api_process::kill_port_listeners(api_process::facade_log());
    };
    options.close_native_windows = native_windows_closed_at_quit();
    return options;
}

fw::RunEventHandler make_run_event_handler(RunEventOptions options) {
    // The options move into one shared constant object, so copies of the returned handler refer to
    // the same set and it lives as long as the last copy.
    auto shared = std::make_shared<const RunEventOptions>(std::move(options));
    return [shared](fw::App& app, fw::RunEvent& event) {
        if (std::holds_alternative<fw::run_event::ExitRequested>(event) ||
            std::holds_alternative<fw::run_event::Exit>(event)) {
            stop_api(app, *shared);
            return;
        }
        auto* window = std::get_if<fw::run_event::Window>(&event);
        if (window == nullptr) {
            return;
        }
        const std::string& label = window->label;
        // Runs for every window event and label, before the early returns below, so a close
        // request reaches it too.
        main_webview_visibility::on_window_resized_visibility(app, label, window->event);
        if (const auto* focus = std::get_if<fw::window_event::Focused>(&window->event);
            focus != nullptr && in_focus_group(label)) {
            fw::log::info(kAppTarget, "[focus-probe] window-focus label={} focused={}", label,
                          focus->focused);
            // Both gaining and losing focus are logged, but only a gain schedules the wake-up.
            if (focus->focused) {
                schedule_webview_wakeup(app, label);
            }
        }
        if (auto* close = std::get_if<fw::window_event::CloseRequested>(&window->event);
            close != nullptr && label == "main") {
            // The framework's own close is cancelled first; the main window then stays until the
            // quit sequence reaches app.exit.
            close->prevent_close();
            on_main_close_requested(app, *shared);
            return;
        }
        if (auto* close = std::get_if<fw::window_event::CloseRequested>(&window->event);
            close != nullptr) {
            // The page has unsaved edits: it heard the request and asks the user itself.
            if (auto holds = app.state<CloseHolds>(); holds && holds->take(label)) {
                fw::log::info(kAppTarget, "Close of window {} held by its page", label);
                close->prevent_close();
                return;
            }
        }
        // The hold is dropped by label once the window is gone, whether or not its close was ever
        // kept back.
        if (std::holds_alternative<fw::window_event::Destroyed>(window->event)) {
            if (auto holds = app.state<CloseHolds>()) {
                holds->forget(label);
            }
        }
        on_window_event(app, label, window->event);
    };
}

void on_run_event(fw::App& app, fw::RunEvent& event) {
    // Built on the first event and kept for the rest of the process; later events reuse the same
    // handler and options.
    static const fw::RunEventHandler handler = make_run_event_handler(host_run_event_options());
    handler(app, event);
}

}  // namespace lirn::lib
