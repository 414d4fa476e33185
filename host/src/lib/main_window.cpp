/*
 * Builds the main window hidden and lets two parties compete to reveal it: the page-load hook and
 * a detached fallback thread. They share one atomic flag, and whichever sets it first shows and
 * focuses the window while the other does nothing. The start theme is settled before the window is
 * built, because it decides the native background and window theme; the injected script settles
 * the page's own colours separately from its local storage.
 */
#include "lib/main_window.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/log.hpp"
#include "lib/log_targets.hpp"
#include "lib/theme_hint.hpp"
#include "platform/platform.hpp"
#include "platform/windows.hpp"

namespace lirn::lib {

// A stored 'dark' or 'light' wins; another value, or storage that throws, falls back to the
// system's colour-scheme query. If the document element does not exist yet, apply returns false
// and is tried again at each readystatechange until it succeeds. The two background colours equal
// those of startup_background, so a change to one belongs in both, or the window changes colour as
// the page appears.
const char* const kThemeInitScript =
    "(function(){try{"
    "var p=null;try{p=window.localStorage.getItem('lirn-ui-theme');}catch(e){}"
    "var d=p==='dark'||(p!=='light'&&!!window.matchMedia&&"
    "window.matchMedia('(prefers-color-scheme: dark)').matches);"
    "var apply=function(){var r=document.documentElement;if(!r)return false;"
    "r.style.backgroundColor=d?'#0f1419':'#f4f6f8';r.style.colorScheme=d?'dark':'light';"
    "if(d){r.classList.add('dark');}else{r.classList.remove('dark');}return true;};"
    "if(!apply()){document.addEventListener('readystatechange',function f(){"
    "if(apply())document.removeEventListener('readystatechange',f);});}"
    "}catch(e){}})();";

plat::Rgba startup_background(plat::Theme theme) {
    return theme == plat::Theme::dark ? plat::Rgba{0x0f, 0x14, 0x19, 0xff}
                                      : plat::Rgba{0xf4, 0xf6, 0xf8, 0xff};
}

void on_main_page_load(const std::shared_ptr<std::atomic<bool>>& shown, fw::WebviewWindow& window,
                       const fw::PageLoadEvent& event) {
    if (event.stage != fw::PageLoadEvent::Stage::Finished) {
        return;
    }
    // The exchange reads and sets the flag in one atomic step, so this hook and the fallback
    // thread cannot both find it false.
    if (shown->exchange(true)) {
        return;  // shown before: later loads never show or focus it again
    }
    if (auto s = window.show(); !s) {
        fw::log::warn(kAppTarget, "Main window show after page load failed: {}", s.error());
    }
    (void)window.set_focus();
}

void main_window_fallback_show(const fw::App& app, const std::string& label,
                               const std::shared_ptr<std::atomic<bool>>& shown) {
    if (shown->exchange(true)) {
        return;
    }
    auto window = app.get_webview_window(label);
    // The label is looked up only after the wait, when the window may already be gone; then there
    // is nothing to show.
    if (!window) {
        return;
    }
    if (auto s = window->show(); !s) {
        fw::log::warn(kAppTarget, "Main window fallback show failed: {}", s.error());
    }
    (void)window->set_focus();
}

fw::Status create_main_window(fw::App& app, const MainWindowOptions& options) {
    const fw::WindowConfig* configured = app.config().find_window("main");
    if (configured == nullptr) {
        return std::unexpected(std::string("the configuration lacks the main window"));
    }
    // A copy, so that raising the size below leaves the application's configuration as it was.
    fw::WindowConfig config = *configured;

    const std::filesystem::path data_dir = app.webview_data_dir();
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    // A configured size below its minimum is raised to it: width 800 with a minimum of 960 starts
    // at 960.
    if (config.min_width)
        config.width = std::max(config.width, *config.min_width);
    if (config.min_height)
        config.height = std::max(config.height, *config.min_height);

    std::optional<plat::Theme> hint;
    // Without a local data folder the hint stays empty and startup_theme has only the system theme
    // to go by.
    if (auto local = app.local_data_dir())
        hint = read_theme_hint(*local);
    const plat::Theme theme = startup_theme(hint, app.platform().windows().system_theme());
    const plat::Rgba colour = startup_background(theme);

    auto shown = std::make_shared<std::atomic<bool>>(false);
    auto built =
        fw::WebviewWindowBuilder::from_config(app, config)
            .visible(false)
            .decorations(false)
            .background_color(fw::Rgba{colour.r, colour.g, colour.b, colour.a})
            .theme(theme == plat::Theme::dark ? fw::Theme::Dark : fw::Theme::Light)
            .initialization_script(kThemeInitScript, /*main_frame_only=*/true)
            .on_page_load([shown](fw::WebviewWindow& window, const fw::PageLoadEvent& event) {
                on_main_page_load(shown, window, event);
            })
            .build();
    if (!built) {
        return std::unexpected(built.error());
    }

    try {
        // The thread is detached and outlives this call, so it captures copies: the application
        // handle, the label, the shared flag and the wait function. A reference to the options
        // would dangle once the caller's temporary is gone.
        std::thread([app, label = built->label(), shown, wait = options.fallback_wait] {
            wait();
            main_window_fallback_show(app, label, shown);
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("lirn: failed to spawn thread\n", stderr);
        std::abort();
    }

    fw::log::info(kAppTarget, "Main webview data_directory={} startup_theme={} custom_chrome={}",
                  data_dir.string(), plat::theme_name(theme), true);
    return {};
}

}  // namespace lirn::lib
