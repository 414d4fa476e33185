#include "lib/webview_wakeup.hpp"

#include <chrono>

#include "framework/log.hpp"
#include "lib/log_targets.hpp"

namespace lirn::lib {

bool in_focus_group(std::string_view label) {
    return label == "main" || label == "doc-center" || label.starts_with("project-mode-") ||
           label.starts_with("notebook-");
}

void dispatch_webview_wakeup(const fw::WebviewWindow& window, const std::string& label) {
    const auto started = std::chrono::steady_clock::now();
    // Only queued to the main thread, where the evaluation is handed to the web view: the task
    // never waits for the main thread, so a wake-up still in flight when the program quits holds
    // neither a worker nor the exit.
    auto queued = window.app().run_on_main_thread([window, label, started] {
        if (auto evaluated = window.eval(std::string(kWakeupScript)); !evaluated) {
            fw::log::warn(kAppTarget, "[focus-probe] wakeup-eval label={} failed: {}", label,
                          evaluated.error());
            return;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
        fw::log::info(kAppTarget, "[focus-probe] wakeup-eval label={} ok elapsedMs={}", label,
                      elapsed);
    });
    if (!queued) {
        fw::log::warn(kAppTarget, "[focus-probe] wakeup-eval label={} failed: {}", label,
                      queued.error());
    }
}

void schedule_webview_wakeup(const fw::App& app, const std::string& label) {
    auto window = app.get_webview_window(label);
    if (!window) {
        return;
    }
    (void)app.spawn([window = *window, label] { dispatch_webview_wakeup(window, label); });
}

}  // namespace lirn::lib
