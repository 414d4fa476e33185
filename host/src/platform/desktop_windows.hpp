// Top-level windows as the whole desktop sees them, reachable from any thread: what moving the
// main window from a background thread and the drag diagnostics need beyond the Windows area,
// which is main-thread only. Calls marked "main thread" must run there; the others may run on
// any thread and never wait for the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.hpp"
#include "platform/types.hpp"

namespace plat {

// The window system's own handle of a top-level window (an X window id); 0 is none.
using NativeWindow = std::uint64_t;

// One top-level window of our own process.
struct NativeWindowInfo {
    NativeWindow handle = 0;
    std::string class_name;
    std::string title;
    bool visible = false;
    Rect frame;  // outer, screen pixels
    bool topmost = false;
    bool layered = false;      // drawn with its own alpha channel
    bool tool_window = false;  // a utility window kept off the taskbar
    bool transparent = false;  // lets the pointer through
};

// The window that has the keyboard focus of the desktop.
struct ForegroundWindow {
    NativeWindow handle = 0;
    std::uint32_t pid = 0;
    std::string class_name;
    std::string title;
};

// Who holds the pointer and the keyboard.
struct GrabState {
    bool readable = false;
    bool pointer_grabbed = false;   // an active pointer grab (a drag or a menu of some client)
    bool keyboard_grabbed = false;  // an active keyboard grab
    NativeWindow focus = 0;         // the window that receives key presses
};

class DesktopWindows {
  public:
    virtual ~DesktopWindows() = default;

    // Main thread: the native handle of one of our windows.
    virtual Result<NativeWindow> native_handle(WindowId id) const = 0;

    // The outer frame (with the window manager's decorations), screen pixels.
    virtual Result<Rect> frame(NativeWindow window) const = 0;
    virtual bool minimized(NativeWindow window) const = 0;
    virtual bool maximized(NativeWindow window) const = 0;
    // Whether the top-level window under the cursor is `window`: nothing lies above it there.
    virtual bool under_cursor(NativeWindow window) const = 0;
    // Puts the frame's top-left corner at `outer` without waiting for the window system.
    virtual void move(NativeWindow window, Point outer) = 0;
    // Asks the window manager to activate the window.
    virtual void activate(NativeWindow window) = 0;

    // Diagnostics.
    // Our own top-level windows, front to back.
    virtual std::vector<NativeWindowInfo> own_windows() const = 0;
    virtual ForegroundWindow foreground() const = 0;
    virtual GrabState grabs() const = 0;
    // A synthetic press and release of `key`, as if typed.
    virtual void tap_key(VirtualKey key) = 0;
    // Main thread: the window of our own pointer grab (0 when we hold none), and its release.
    virtual NativeWindow own_pointer_grab() const = 0;
    virtual void release_own_pointer_grab() = 0;
};

}  // namespace plat
