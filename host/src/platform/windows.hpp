// Top-level windows, each holding one web view (see webviews.hpp for the web view itself).
//
// Main thread only, except where a method says otherwise. Positions and sizes are physical pixels,
// except WindowSpec's initial size and minimum/maximum, which are logical (the scale factor of the
// monitor the window lands on is not known before it exists).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/types.hpp"

namespace plat {

struct UserScript {
    std::string source;
    bool main_frame_only = true;  // injected at document start
};

struct WebViewSpec {
    std::string url;                       // first page to load
    std::vector<UserScript> user_scripts;  // in this order, before the page's own scripts
    std::string message_handler;           // name of the script-message-with-reply channel
    std::optional<Rgba> background;
    bool transparent = false;
    bool drag_drop = true;  // report file drops as DragDrop window events
    // false: the page's timers, animations and process keep full speed while hidden or covered.
    bool background_throttling = true;
    bool devtools = false;
    // Runs in the web process of this window's web view when it still has one (a small window
    // that must open at once skips starting a process of its own); otherwise in a new one.
    std::optional<WindowId> share_process_with;
};

struct WindowSpec {
    std::string title;
    int width = 800;                // logical
    int height = 600;               // logical
    std::optional<Size> min_size;   // logical
    std::optional<Size> max_size;   // logical
    std::optional<Point> position;  // physical, outer
    bool center = false;
    bool decorations = true;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool transparent = false;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool skip_taskbar = false;
    bool always_on_top = false;
    bool maximized = false;
    bool fullscreen = false;
    std::optional<Theme> theme;
    std::optional<Rgba> background;
    WebViewSpec webview;
};

struct WindowState {
    std::string title;
    Point inner_position;
    Size inner_size;
    Point outer_position;
    Size outer_size;
    double scale_factor = 1.0;
    Theme theme = Theme::light;  // the window's own theme, else the system's
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool always_on_top = false;
    bool enabled = true;
};

// Events a window reports. A close request never closes by itself: the receiver decides and calls
// Windows::destroy. A minimise is reported as Resized with 0 × 0 (and the real size on restore).
struct Moved {
    Point position;  // outer, physical
};
struct Resized {
    Size size;  // inner, physical; 0 × 0 while minimised
};
struct CloseRequested {};
struct FocusChanged {
    bool focused = false;
};
struct Destroyed {};
struct ScaleChanged {
    double scale_factor = 1.0;
    Size size;  // inner, physical
};
struct ThemeChanged {
    Theme theme = Theme::light;
};
struct DragDrop {
    enum class Kind { enter, over, drop, leave };
    Kind kind = Kind::enter;
    std::vector<std::string> paths;
    Point position;  // physical, relative to the window's inner area
};

using WindowEvent = std::variant<Moved, Resized, CloseRequested, FocusChanged, Destroyed,
                                 ScaleChanged, ThemeChanged, DragDrop>;

using WindowEventHandler = std::function<void(WindowId, const WindowEvent&)>;

class Windows {
  public:
    virtual ~Windows() = default;

    // One receiver for the events of every window (the framework).
    virtual void set_event_handler(WindowEventHandler handler) = 0;

    virtual Result<WindowId> create(const WindowSpec& spec) = 0;
    virtual Status destroy(WindowId id) = 0;
    virtual bool exists(WindowId id) const = 0;

    virtual Result<WindowState> state(WindowId id) const = 0;

    virtual Status show(WindowId id) = 0;
    virtual Status hide(WindowId id) = 0;
    virtual Status focus(WindowId id) = 0;
    virtual Status minimize(WindowId id) = 0;
    virtual Status unminimize(WindowId id) = 0;
    virtual Status maximize(WindowId id) = 0;
    virtual Status unmaximize(WindowId id) = 0;
    virtual Status center(WindowId id) = 0;
    virtual Status set_title(WindowId id, const std::string& title) = 0;
    virtual Status set_position(WindowId id, Point outer) = 0;
    virtual Status set_size(WindowId id, Size inner) = 0;
    virtual Status set_min_size(WindowId id, std::optional<Size> inner) = 0;
    virtual Status set_max_size(WindowId id, std::optional<Size> inner) = 0;
    virtual Status set_decorations(WindowId id, bool on) = 0;
    virtual Status set_always_on_top(WindowId id, bool on) = 0;
    virtual Status set_shadow(WindowId id, bool on) = 0;
    virtual Status set_resizable(WindowId id, bool on) = 0;
    virtual Status set_fullscreen(WindowId id, bool on) = 0;
    virtual Status set_skip_taskbar(WindowId id, bool on) = 0;
    virtual Status set_ignore_cursor_events(WindowId id, bool on) = 0;
    virtual Status set_theme(WindowId id, std::optional<Theme> theme) = 0;
    virtual Status set_background(WindowId id, std::optional<Rgba> color) = 0;
    // Starts a window move driven by the pointer (the button currently held): the caption press
    // of the window. A caption hook set for the window sees the press first; when it answers true
    // the press is taken and the system's own move does not start.
    virtual Status start_dragging(WindowId id) = 0;
    virtual void set_caption_hook(WindowId id, std::function<bool()> hook) = 0;
    // Raises and activates the window with the newest server time (the window manager's
    // foreground rules permitting).
    virtual Status bring_to_front(WindowId id) = 0;

    // The icon of every window of the program, those open and those still to come, popups
    // included (window switchers and taskbars show it).
    virtual Status set_default_icon(const Icon& icon) = 0;

    // The theme the desktop prefers (light when unknown).
    virtual Theme system_theme() const = 0;
};

}  // namespace plat
