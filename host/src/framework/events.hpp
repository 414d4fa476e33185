#pragma once
// Run events and window events as the run-event handler and plugins receive them.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/config.hpp"
#include "platform/types.hpp"

namespace fw {

using PhysicalPosition = plat::Point;
using PhysicalSize = plat::Size;

namespace window_event {

// The window's inner size changed. A minimised window reports 0 × 0, as on the target platform;
// restoring it reports its size again.
struct Resized {
    PhysicalSize size;
};
// The window's outer position changed.
struct Moved {
    PhysicalPosition position;
};
// The user (or window:close, or WebviewWindow::close) asked to close the window. Unless a handler
// calls prevent_close(), the window is destroyed afterwards.
struct CloseRequested {
    void prevent_close() { prevented = true; }
    bool prevented = false;
};
struct Focused {
    bool focused = false;
};
struct Destroyed {};
struct ScaleFactorChanged {
    double scale_factor = 1.0;
    PhysicalSize size;
};
struct ThemeChanged {
    Theme theme = Theme::Light;
};
struct DragDrop {
    enum class Kind { Enter, Over, Drop, Leave };
    Kind kind = Kind::Enter;
    std::vector<std::string> paths;
    PhysicalPosition position;
};

}  // namespace window_event

using WindowEvent =
    std::variant<window_event::Resized, window_event::Moved, window_event::CloseRequested,
                 window_event::Focused, window_event::Destroyed, window_event::ScaleFactorChanged,
                 window_event::ThemeChanged, window_event::DragDrop>;

namespace run_event {

// Once, on the main thread, when the event loop is ready (after the set-up hook has run).
struct Ready {};
// The application is about to exit: `code` is set when App::exit asked for it, empty when the last
// window closed. Unless a handler calls prevent_exit(), every window closes and the loop stops.
struct ExitRequested {
    std::optional<int> code;
    void prevent_exit() { prevented = true; }
    bool prevented = false;
};
// The event loop has stopped; the last event.
struct Exit {
    int code = 0;
};
struct Window {
    std::string label;
    WindowEvent event;
};

}  // namespace run_event

using RunEvent =
    std::variant<run_event::Ready, run_event::ExitRequested, run_event::Exit, run_event::Window>;

// Names of the events the framework emits to pages.
namespace page_events {
inline constexpr std::string_view kMoved = "lirn://moved";
inline constexpr std::string_view kResized = "lirn://resized";
inline constexpr std::string_view kFocus = "lirn://focus";
inline constexpr std::string_view kBlur = "lirn://blur";
inline constexpr std::string_view kCloseRequested = "lirn://close-requested";
inline constexpr std::string_view kDestroyed = "lirn://destroyed";
inline constexpr std::string_view kDragDrop = "lirn://drag-drop";
inline constexpr std::string_view kThemeChanged = "lirn://theme-changed";
inline constexpr std::string_view kScaleChange = "lirn://scale-change";
inline constexpr std::string_view kCreated = "lirn://created";
inline constexpr std::string_view kError = "lirn://error";
}  // namespace page_events

}  // namespace fw
