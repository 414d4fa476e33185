// What every drag of the main window shares: process-wide atomics, no lock. A drag runs only while
// `drag_token` still equals the token it took, so a newer drag or a cancel stops every older one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/desktop_windows.hpp"

namespace lirn::main_window_drag {

inline constexpr std::string_view kLogTarget = "app_lib::main_window_drag";

struct MainWindowDragState {
    std::atomic<std::uint64_t> drag_token{0};
    // true: the page draws the title bar and the watcher drags; false: the system title bar.
    std::atomic<bool> custom_drag_enabled{false};
    std::atomic<bool> titlebar_watch_started{false};
    // The caption hook is installed on the main window (once per process).
    std::atomic<bool> caption_hooked{false};
    std::atomic<plat::NativeWindow> main_hwnd{0};
    // Dots per inch of the main window (96 at scale 1).
    std::atomic<int> main_dpi{96};

    // Takes a new drag generation; the answer is this drag's token.
    std::uint64_t take_token() { return drag_token.fetch_add(1) + 1; }
    bool current(std::uint64_t token) const { return drag_token.load() == token; }
};

// The one record of the process.
MainWindowDragState& drag_state();

}  // namespace lirn::main_window_drag
