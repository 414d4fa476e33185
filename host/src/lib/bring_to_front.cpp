#include "lib/bring_to_front.hpp"

#include "framework/log.hpp"
#include "lib/log_targets.hpp"

namespace lirn::lib {

fw::Status bring_window_to_front(const fw::WebviewWindow& window) {
    (void)window.unminimize();
    (void)window.show();
    if (!window.alive()) {
        return std::unexpected("window not found: " + window.label());
    }
    // The platform's foreground work (deiconify, present with the newest server time, the window
    // manager's activation request); no synthetic key presses. Its outcome is not looked at.
    (void)window.bring_to_front();
    return window.set_focus();
}

void bring_forward(const fw::WebviewWindow& window) {
    (void)bring_window_to_front(window);
}

fw::Status bring_main_window_to_front(const fw::App& app) {
    auto main = app.get_webview_window("main");
    if (!main) {
        return std::unexpected(std::string("main window not found"));
    }
    return bring_window_to_front(*main);
}

void on_second_instance(const fw::App& app) {
    if (auto brought = bring_main_window_to_front(app); brought) {
        fw::log::info(kAppTarget, "Single-instance: focused existing main window.");
    } else {
        fw::log::warn(kAppTarget, "Single-instance: failed to focus main window: {}",
                      brought.error());
    }
}

}  // namespace lirn::lib
