/*
 * Assembles the host's start-up steps and runs them in order. The list of steps is kept apart from
 * the runner, so run_setup can work with any set of functions. Logging comes first, then the
 * managed back-end record, the supervisor, the window, the required steps and last the best-effort
 * ones. The first error from logging, the window or a required step is returned unchanged and
 * skips everything after it.
 */
#include "lib/setup.hpp"

#include "api_process/companion.hpp"
#include "api_process/record.hpp"
#include "debug_capture/hotkey.hpp"
#include "download_watch_notify/bridge.hpp"
#include "download_watch_notify/identity.hpp"
#include "framework/detail/runtime.hpp"
#include "lib/bring_to_front.hpp"
#include "lib/logging.hpp"
#include "lib/main_window.hpp"

namespace lirn::lib {

SetupSteps host_setup_steps() {
    SetupSteps steps;
    steps.init_logging = [](fw::App& app) { return init_logging(app); };
    steps.spawn_api_supervisor = [](fw::App& app) { api_process::spawn_api_supervisor(app); };
    steps.create_main_window = [](fw::App& app) { return create_main_window(app); };
    steps.required.push_back(
        [](fw::App& app) { return download_watch_notify::ensure_toast_identity(app); });
    steps.best_effort.push_back([](fw::App& app) -> fw::Status {
        download_watch_notify::spawn_download_watch_bridge(app, &bring_forward);
        return {};
    });
    steps.best_effort.push_back([](fw::App& app) -> fw::Status {
        debug_capture::spawn_drag_debug_hotkey(app.runtime()->platform);
        return {};
    });
    return steps;
}

fw::Status run_setup(fw::App& app, const SetupSteps& steps) {
    if (auto logging = steps.init_logging(app); !logging) {
        return logging;
    }
    // The one managed state; an already managed record stays.
    (void)app.manage(std::make_shared<api_process::ApiProcessGuard>());
    // The guard must be managed before this point: the page created next can ask for the start-up
    // status, and those commands return an error when no guard is found.
    steps.spawn_api_supervisor(app);
    if (auto window = steps.create_main_window(app); !window) {
        return window;
    }
    for (const auto& step : steps.required) {
        if (auto done = step(app); !done) {
            return done;
        }
    }
    // Reached only when all required steps succeeded; one failing step here does not keep the next
    // from running.
    for (const auto& step : steps.best_effort) {
        (void)step(app);
    }
    return {};
}

fw::Status app_setup(fw::App& app) {
    return run_setup(app, host_setup_steps());
}

}  // namespace lirn::lib
