// The host's own native windows, closed when the main window's close request quits the program,
// before the web-view windows are asked to close: every pinned snip first, then the snip overlay.
// Each entry is one closer of a module that owns such windows.
#include "lib/run_events.hpp"
#include "snip_overlay/overlay_window.hpp"
#include "snip_pin/pin_windows.hpp"

namespace lirn::lib {

std::vector<std::function<void(const fw::App&)>> native_windows_closed_at_quit() {
    std::vector<std::function<void(const fw::App&)>> closers;
    closers.push_back([](const fw::App& app) { snip_pin::close_all_snip_pins(app.platform()); });
    closers.push_back([](const fw::App& app) { snip_overlay::close_snip_overlay(app.platform()); });
    return closers;
}

}  // namespace lirn::lib
