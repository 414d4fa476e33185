// The main window: created hidden and frameless in the start theme's colour, with the theme
// script, and shown exactly once: by its first finished page load or, failing that, after 3 s.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "framework/app.hpp"
#include "framework/window_builder.hpp"
#include "platform/types.hpp"

namespace lirn::lib {

inline constexpr std::chrono::seconds kMainWindowFallbackDelay{3};

// Applies the page's stored theme preference before anything is painted.
extern const char* const kThemeInitScript;

plat::Rgba startup_background(plat::Theme theme);

// Page-load hook of the main window: the first finished load shows and focuses it.
void on_main_page_load(const std::shared_ptr<std::atomic<bool>>& shown, fw::WebviewWindow& window,
                       const fw::PageLoadEvent& event);

// Body of the fallback thread, after its wait: shows and focuses the window unless a page load
// already did.
void main_window_fallback_show(const fw::App& app, const std::string& label,
                               const std::shared_ptr<std::atomic<bool>>& shown);

struct MainWindowOptions {
    // How the fallback thread waits before it looks (3 s; tests decide the moment).
    std::function<void()> fallback_wait = [] {
        std::this_thread::sleep_for(kMainWindowFallbackDelay);
    };
};

fw::Status create_main_window(fw::App& app, const MainWindowOptions& options = {});

}  // namespace lirn::lib
