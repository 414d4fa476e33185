// Native popup windows that the host draws itself (the snip overlay and the pinned snips):
// borderless windows whose whole content is a premultiplied BGRA frame, driven by a window
// procedure that receives numbered messages, with per-window timers, posted messages, a context
// menu and a cursor shape. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace plat {

// Messages carry the numbers, parameters and meanings of the target platform's window messages, so
// that a window procedure reads like its design.
struct PopupMessage {
    std::uint32_t id = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
};

namespace wm {
inline constexpr std::uint32_t kDestroy = 0x0002;
// wparam low word: 0 inactive, 1 active, 2 activated by a click.
inline constexpr std::uint32_t kActivate = 0x0006;
// The window is asked to close (window manager, Alt+F4). The default handling destroys it.
inline constexpr std::uint32_t kClose = 0x0010;
// Sent before every pointer move over the window; the procedure may set the cursor.
inline constexpr std::uint32_t kSetCursor = 0x0020;
inline constexpr std::uint32_t kNcHitTest = 0x0084;
// wparam: the virtual key (0x1B escape, 0x0D return, …).
inline constexpr std::uint32_t kKeyDown = 0x0100;
// The choice of a context menu: wparam the command id, 0 when the menu was dismissed.
inline constexpr std::uint32_t kCommand = 0x0111;
// wparam: the timer id.
inline constexpr std::uint32_t kTimer = 0x0113;
// Pointer messages: lparam holds the client point, x in the low and y in the high 16 bits.
inline constexpr std::uint32_t kMouseMove = 0x0200;
inline constexpr std::uint32_t kLButtonDown = 0x0201;
inline constexpr std::uint32_t kLButtonUp = 0x0202;
inline constexpr std::uint32_t kLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kRButtonDown = 0x0204;
inline constexpr std::uint32_t kRButtonUp = 0x0205;
// wparam high word: the signed wheel delta, 120 per notch (positive away from the user).
inline constexpr std::uint32_t kMouseWheel = 0x020A;
// First number of the application's private messages.
inline constexpr std::uint32_t kApp = 0x8000;

inline constexpr std::int64_t kHtClient = 1;
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkEscape = 0x1B;

inline std::int64_t point_lparam(int x, int y) {
    return static_cast<std::int64_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
        static_cast<std::uint16_t>(x));
}
// The signed 16-bit halves of lparam.
inline Point lparam_point(std::int64_t lparam) {
    return {static_cast<std::int16_t>(lparam & 0xFFFF),
            static_cast<std::int16_t>((lparam >> 16) & 0xFFFF)};
}
inline std::uint64_t wheel_wparam(std::int16_t delta) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(delta)) << 16;
}
inline std::int16_t wparam_wheel_delta(std::uint64_t wparam) {
    return static_cast<std::int16_t>((wparam >> 16) & 0xFFFF);
}
}  // namespace wm

enum class PopupKind {
    // Covers the screen: no window-manager frame or stacking (override-redirect), holds the pointer
    // and the keyboard while shown, so that every press and key reaches it.
    overlay,
    // Stays above ordinary windows, has no frame and no taskbar entry; takes the focus when clicked
    // but not when shown.
    pin,
};

enum class CursorShape { arrow, cross };

struct PopupSpec {
    PopupKind kind = PopupKind::pin;
    std::string class_name;  // the window class (also its WM_CLASS on X11)
    std::string title;
    Rect bounds;  // physical screen pixels
    CursorShape cursor = CursorShape::arrow;
};

// The window procedure. Answers the message's result, or nullopt for the default handling (which
// destroys the window on kClose and does nothing otherwise).
using PopupProc = std::function<std::optional<std::int64_t>(WindowId, const PopupMessage&)>;

struct MenuEntry {
    std::uint32_t command = 0;  // 0 with an empty text: a separator
    std::string text;
};

class Popups {
  public:
    virtual ~Popups() = default;

    // Creates the window hidden; the procedure receives its messages until kDestroy.
    virtual Result<WindowId> create(const PopupSpec& spec, PopupProc proc) = 0;
    // Destroys the window. The procedure receives kDestroy before this returns; its timers stop and
    // its posted messages are dropped. Destroying from inside the procedure is allowed.
    virtual Status destroy(WindowId id) = 0;
    virtual bool exists(WindowId id) const = 0;

    // Makes `frame` (premultiplied B, G, R, A, rows top-down, bounds.size) the window's content and
    // places the window at `bounds`. Answers the buffer of the frame it replaces (possibly empty),
    // so that the caller can draw the next frame into memory that is already there.
    virtual Result<std::vector<std::uint8_t>> set_content(WindowId id, Rect bounds,
                                                          std::vector<std::uint8_t> frame) = 0;
    // Moves and sizes the window without activating it or changing its stacking.
    virtual Status set_bounds(WindowId id, Rect bounds) = 0;
    // Puts the window on top of the others without activating it.
    virtual Status raise(WindowId id) = 0;
    virtual Status show(WindowId id, bool activate) = 0;
    virtual Status hide(WindowId id) = 0;
    virtual Status bring_to_front(WindowId id) = 0;
    virtual Result<Point> client_to_screen(WindowId id, Point client) const = 0;
    virtual Status set_cursor(WindowId id, CursorShape shape) = 0;

    // Repeating timer: kTimer with wparam = timer_id every `interval` until killed; setting an id
    // that runs already restarts it.
    virtual Status set_timer(WindowId id, std::uint64_t timer_id,
                             std::chrono::milliseconds interval) = 0;
    virtual void kill_timer(WindowId id, std::uint64_t timer_id) = 0;
    // Delivers `message` from the event loop later, unless the window is gone by then.
    virtual Status post(WindowId id, PopupMessage message) = 0;
    // Shows a context menu at a screen point. The choice arrives later as kCommand.
    virtual Status show_menu(WindowId id, Point screen, std::vector<MenuEntry> entries) = 0;
};

}  // namespace plat
