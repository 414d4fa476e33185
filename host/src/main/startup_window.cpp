/*
 * Creates the window "main" hidden from its configuration and leaves the showing to a page load
 * handler. The handler shares a flag with its own copies, so that reloads do not show or focus the
 * window again.
 */
#include "main/startup_window.hpp"

#include <atomic>
#include <memory>

#include "framework/log.hpp"
#include "framework/window_builder.hpp"

namespace lirn::entry {

fw::Status create_startup_main_window(fw::App& app) {
    const fw::WindowConfig* config = app.config().find_window("main");
    if (config == nullptr) {
        return std::unexpected(std::string("the configuration has no window labelled main"));
    }
    std::error_code ec;
    std::filesystem::create_directories(app.webview_data_dir(), ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    auto shown = std::make_shared<std::atomic<bool>>(false);
    // Works on a copy, so the raised sizes do not change the application's configuration.
    fw::WindowConfig c = *config;
    if (c.min_width) {
        // The start size is never below the minimum: a width of 900 with a minimum of 1000 becomes
        // 1000.
        c.width = std::max(c.width, *c.min_width);
    }
    if (c.min_height) {
        c.height = std::max(c.height, *c.min_height);
    }
    auto window =
        fw::WebviewWindowBuilder::from_config(app, c)
            .visible(false)
            .decorations(false)
            .background_color(fw::Rgba{0xf4, 0xf6, 0xf8, 0xff})
            .on_page_load([shown](fw::WebviewWindow& w, const fw::PageLoadEvent& e) {
                // The stage is tested first, so an earlier stage does not use up the flag. The
                // exchange lets just the first finished load through.
                if (e.stage != fw::PageLoadEvent::Stage::Finished || shown->exchange(true)) {
                    return;
                }
                if (auto r = w.show(); !r) {
                    fw::log::warn("app_lib", "Main window show after page load failed: {}",
                                  r.error());
                }
                (void)w.set_focus();
            })
            .build();
    if (!window) {
        return std::unexpected(window.error());
    }
    return {};
}

}  // namespace lirn::entry
