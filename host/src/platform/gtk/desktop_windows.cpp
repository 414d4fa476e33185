// Top-level windows seen through an X connection of our own, so that any thread may read and move
// them without waiting for the main thread (whose GDK connection is not thread-safe). A move is
// a configure request that the window manager applies; nothing here waits for its answer.
#include "platform/desktop_windows.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/gtk/gtk_backend.hpp"

// After our headers: Xlib defines macros (Status, …) that clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status

namespace plat::gtk {
namespace {

// Errors of requests about windows that vanished meanwhile are expected on our connection: they
// only make the answer empty. Errors of every other connection (GDK's) go to the handler that was
// installed before ours.
std::atomic<::Display*> our_display{nullptr};
// Written once, by the open() that installs our handler. Both variables are atomic because Xlib
// calls the handler on whichever thread happens to read the error.
std::atomic<XErrorHandler> previous_handler{nullptr};

// Xlib has a single error handler for the whole process, so this one tells connections apart by
// their display pointer and passes on what is not ours. Swallowing an error lets the failed call
// return its failure value, which the helpers below turn into 0, false or an empty string.
int ignore_our_x_errors(::Display* display, XErrorEvent* error) {
    if (display == our_display.load()) {
        return 0;
    }
    XErrorHandler previous = previous_handler.load();
    return previous != nullptr ? previous(display, error) : 0;
}

// Letters map to the lower-case keysyms by their distance from 'A': 'C' is 2 further on and gives
// XK_a + 2, which is XK_c. A key outside this small set gives NoSymbol, and tap_key then does
// nothing.
KeySym keysym_of(VirtualKey key) {
    switch (key) {
        case 0x1B:
            return XK_Escape;
        case 0x0D:
            return XK_Return;
        default:
            return key >= 'A' && key <= 'Z' ? static_cast<KeySym>(XK_a + (key - 'A')) : NoSymbol;
    }
}

}  // namespace

// Two groups of methods live here. Those that use our own connection lock mutex_ and then call
// open() before anything else; the private helpers rely on both having been done. The mutex is not
// recursive, so a public method that holds it must not call another one that locks. native_handle,
// own_pointer_grab and release_own_pointer_grab go through GTK and GDK instead, take no lock and
// belong on the main thread.
class DesktopWindows final : public plat::DesktopWindows {
  public:
    explicit DesktopWindows(Platform& platform) : platform_(platform) {}
    ~DesktopWindows() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    Result<NativeWindow> native_handle(WindowId id) const override {
        GtkWindow* window = native_window(platform_, id);
        if (window == nullptr) {
            return std::unexpected(std::string("window not found"));
        }
        // A GtkWindow has no GdkWindow until it is realized, and under another GDK backend such as
        // Wayland it has one without an X id. Both cases give the same error.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) {
            return std::unexpected(std::string("the window has no native window yet"));
        }
        return static_cast<NativeWindow>(gdk_x11_window_get_xid(gdk));
    }

    Result<Rect> frame(NativeWindow window) const override {
        std::lock_guard lock(mutex_);
        if (!open()) {
            return std::unexpected(std::string("cannot open the X display"));
        }
        // Climbs from the application window to the child of the root first, so the rectangle
        // includes the window manager's decorations and is in root coordinates.
        auto rect = frame_of(toplevel_of(window));
        if (!rect) {
            return std::unexpected(std::string("cannot read the window's frame"));
        }
        return *rect;
    }

    bool minimized(NativeWindow window) const override {
        std::lock_guard lock(mutex_);
        return open() && has_state(window, "_NET_WM_STATE_HIDDEN");
    }

    bool maximized(NativeWindow window) const override {
        std::lock_guard lock(mutex_);
        // The window manager keeps one state for each axis; a window stretched only vertically
        // does not count as maximized.
        return open() && has_state(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               has_state(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    bool under_cursor(NativeWindow window) const override {
        std::lock_guard lock(mutex_);
        if (!open()) {
            return false;
        }
        ::Window root = DefaultRootWindow(display_), root_ret = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        // The server names the root's direct child under the pointer, which is the frame and not
        // the application window, hence the climb before comparing. A child of 0 means bare
        // desktop and must be ruled out here, because toplevel_of also answers 0 for a window that
        // has vanished and the two would match.
        if (!XQueryPointer(display_, root, &root_ret, &child, &rx, &ry, &wx, &wy, &mask) ||
            child == 0) {
            return false;
        }
        return child == toplevel_of(window);
    }

    void move(NativeWindow window, Point outer) override {
        std::lock_guard lock(mutex_);
        if (!open()) {
            return;
        }
        // With the default north-west gravity the window manager puts the frame's corner there.
        XMoveWindow(display_, static_cast<::Window>(window), outer.x, outer.y);
        // Xlib only buffers the request; without the flush it could wait there until some later
        // call on this connection.
        XFlush(display_);
    }

    void activate(NativeWindow window) override {
        std::lock_guard lock(mutex_);
        if (!open()) {
            return;
        }
        // Activation is a message to the root window, as the EWMH convention asks. The
        // substructure masks below deliver it to the window manager, which decides whether to give
        // the window the focus.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<::Window>(window);
        event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // a request on the user's behalf
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display_);
    }

    std::vector<NativeWindowInfo> own_windows() const override {
        std::lock_guard lock(mutex_);
        std::vector<NativeWindowInfo> out;
        if (!open()) {
            return out;
        }
        ::Window root_ret = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root_ret, &parent, &children,
                        &count)) {
            return out;
        }
        const auto own_pid = static_cast<unsigned long>(getpid());
        // The tree lists bottom to top; the report goes front to back.
        for (unsigned i = count; i-- > 0;) {
            // The index is tested before it is lowered: a count of 3 visits 2, 1, 0, and a count
            // of 0 visits nothing.
            const ::Window top = children[i];
            const ::Window client = client_of(top);
            // A window that does not state its process reads as 0, so it is left out like those of
            // other programs.
            if (cardinal(client, "_NET_WM_PID") != own_pid) {
                continue;
            }
            XWindowAttributes attributes{};
            // A window can vanish between the tree query and this one; it is then skipped and the
            // rest are still reported.
            if (!XGetWindowAttributes(display_, top, &attributes)) {
                continue;
            }
            NativeWindowInfo info;
            // The handle is the application window, which carries the properties the other methods
            // read, while visibility and frame come from the outer window, which carries the
            // position on the root.
            info.handle = client;
            info.class_name = class_of(client);
            info.title = title_of(client);
            info.visible = attributes.map_state == IsViewable;
            info.frame = Rect{{attributes.x, attributes.y}, {attributes.width, attributes.height}};
            info.topmost = has_state(client, "_NET_WM_STATE_ABOVE");
            XWindowAttributes client_attributes{};
            // A depth of 32 bits means that the window has an alpha channel beside its colours.
            info.layered = XGetWindowAttributes(display_, client, &client_attributes) &&
                           client_attributes.depth == 32;
            info.tool_window = has_state(client, "_NET_WM_STATE_SKIP_TASKBAR");
            // All three must hold: the window manager does not manage the outer window, it is
            // mapped, and no client has asked for events on the inner one.
            info.transparent = attributes.override_redirect != 0 && attributes.map_state != 0 &&
                               client_attributes.all_event_masks == 0;
            out.push_back(std::move(info));
        }
        if (children != nullptr) {
            XFree(children);
        }
        return out;
    }

    ForegroundWindow foreground() const override {
        std::lock_guard lock(mutex_);
        ForegroundWindow out;
        if (!open()) {
            return out;
        }
        // This property has the type WINDOW, so the default CARDINAL would not match and would
        // read as 0.
        const auto active = static_cast<::Window>(
            cardinal(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW));
        if (active == 0) {
            return out;
        }
        out.handle = active;
        out.pid = static_cast<std::uint32_t>(cardinal(active, "_NET_WM_PID"));
        out.class_name = class_of(active);
        out.title = title_of(active);
        return out;
    }

    GrabState grabs() const override {
        std::lock_guard lock(mutex_);
        GrabState out;
        if (!open()) {
            return out;
        }
        // Tells a real answer of "nothing grabbed" from the default result returned when the
        // display cannot be opened.
        out.readable = true;
        // X tells who holds a grab to nobody; a grab of our own that the server refuses shows
        // that some client holds one. Ours is released at once.
        const ::Window root = DefaultRootWindow(display_);
        const int pointer = XGrabPointer(display_, root, False, 0, GrabModeAsync, GrabModeAsync,
                                         None, None, CurrentTime);
        if (pointer == GrabSuccess) {
            XUngrabPointer(display_, CurrentTime);
        }
        // Only these two refusals point to another client's grab. Others, such as a window that is
        // not viewable, say nothing about one and leave the flag false.
        out.pointer_grabbed = pointer == AlreadyGrabbed || pointer == GrabFrozen;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        // PointerRoot is a special value and not a window id, so it is reported as 0, just as no
        // focus is.
        out.focus = focus == PointerRoot ? 0 : focus;
        // The keyboard is grabbed on the window that has the focus: a grab elsewhere moves the
        // focus for its short life, and the focused window (ours, in the middle of a title-bar
        // drag) would see it lost and won again.
        const ::Window keyboard_window = focus == None || focus == PointerRoot ? root : focus;
        const int keyboard = XGrabKeyboard(display_, keyboard_window, False, GrabModeAsync,
                                           GrabModeAsync, CurrentTime);
        if (keyboard == GrabSuccess) {
            XUngrabKeyboard(display_, CurrentTime);
        }
        out.keyboard_grabbed = keyboard == AlreadyGrabbed || keyboard == GrabFrozen;
        XFlush(display_);
        return out;
    }

    void tap_key(VirtualKey key) override {
        std::lock_guard lock(mutex_);
        if (!open()) {
            return;
        }
        const KeySym sym = keysym_of(key);
        // A keycode of 0 means that the current keyboard layout has no such key, and the tap is
        // dropped without a report.
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0) {
            return;
        }
        // XTest events act like those of a real keyboard: they go where the focus is and combine
        // with modifiers held at that moment. The release must follow, or the key would stay down.
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
    }

    NativeWindow own_pointer_grab() const override {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display == nullptr ? nullptr : gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
        // GDK knows only about grabs made through it in this process, so unlike grabs() this
        // leaves other clients' grabs out.
        if (pointer == nullptr || !gdk_display_device_is_grabbed(display, pointer)) {
            return 0;
        }
        GdkWindow* grab_window = nullptr;
        gboolean owner_events = FALSE;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const gboolean known =
            gdk_device_grab_info_libgtk_only(display, pointer, &grab_window, &owner_events);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!known || grab_window == nullptr || !GDK_IS_X11_WINDOW(grab_window)) {
            return 0;
        }
        // The grab may sit on an inner window; its toplevel is returned so that the id can be
        // compared with one from native_handle.
        return gdk_x11_window_get_xid(gdk_window_get_toplevel(grab_window));
    }

    void release_own_pointer_grab() override {
        if (GdkDisplay* display = gdk_display_get_default()) {
            gdk_seat_ungrab(gdk_display_get_default_seat(display));
            // Sends the release at once instead of leaving it in GDK's buffer.
            gdk_display_flush(display);
        }
    }

  private:
    // Connects on first use and keeps the connection; after a failure the next call tries again.
    // The handler is installed only when our_display was still null, because a second installation
    // would store our own handler as the previous one, and forwarding would then call itself
    // without end.
    bool open() const {
        if (display_ == nullptr) {
            display_ = XOpenDisplay(nullptr);
            if (display_ != nullptr && our_display.exchange(display_) == nullptr) {
                previous_handler.store(XSetErrorHandler(ignore_our_x_errors));
            }
        }
        return display_ != nullptr;
    }

    // False makes the server create a name it does not know yet, so the result is a usable atom
    // that simply matches nothing.
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // The child of the root that holds `window`: its frame under a reparenting window manager.
    ::Window toplevel_of(NativeWindow window) const {
        ::Window current = static_cast<::Window>(window);
        const ::Window root = DefaultRootWindow(display_);
        // With root, frame and client nested, the client's parent is the frame, and the frame's
        // parent is the root, so the frame is returned. A window directly under the root returns
        // itself. The bound of 16 steps ends the climb in any case; running out of steps or losing
        // a window gives 0.
        for (int depth = 0; depth < 16 && current != 0; ++depth) {
            ::Window root_ret = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, current, &root_ret, &parent, &children, &count)) {
                return 0;
            }
            // The list is not used, but Xlib allocates it on each query and the caller has to free
            // it.
            if (children != nullptr) {
                XFree(children);
            }
            if (parent == root || parent == 0) {
                return current;
            }
            current = parent;
        }
        return 0;
    }

    // Accepts the 0 of a failed toplevel_of. Attributes hold a position relative to the parent, so
    // the result is in root coordinates only for a direct child of the root.
    std::optional<Rect> frame_of(::Window top) const {
        XWindowAttributes attributes{};
        if (top == 0 || !XGetWindowAttributes(display_, top, &attributes)) {
            return std::nullopt;
        }
        return Rect{{attributes.x, attributes.y}, {attributes.width, attributes.height}};
    }

    // The application window inside a window manager's frame (the frame itself when unmanaged).
    ::Window client_of(::Window top) const {
        // Window managers set WM_STATE on the application windows they manage, which marks the
        // client inside a frame. Only the outer window and its direct children are checked; with
        // no match the outer window itself is returned.
        const Atom wm_state = atom("WM_STATE");
        auto has_wm_state = [&](::Window w) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Reads zero items, since only the existence matters: the type comes back as None when
            // the property is absent.
            const bool found =
                XGetWindowProperty(display_, w, wm_state, 0, 0, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data) == Success &&
                type != None;
            if (data != nullptr) {
                XFree(data);
            }
            return found;
        };
        if (has_wm_state(top)) {
            return top;
        }
        ::Window root_ret = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        ::Window found = top;
        if (XQueryTree(display_, top, &root_ret, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                if (has_wm_state(children[i])) {
                    found = children[i];
                    break;
                }
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    // Reads the first item of a 32-bit property. A missing property, another type and a vanished
    // window all give 0, so callers cannot tell these from a stored 0.
    unsigned long cardinal(::Window window, const char* name, Atom type = XA_CARDINAL) const {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(display_, window, atom(name), 0, 1, False, type, &actual, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && items == 1 && format == 32) {
            // Xlib hands out 32-bit items as an array of long, even where a long has 64 bits, so
            // the cast must not be to a 32-bit type.
            value = *reinterpret_cast<unsigned long*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    }

    bool has_state(NativeWindow window, const char* state) const {
        const Atom wanted = atom(state);
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        // The length of 64 counts 32-bit units, so up to 64 states are searched.
        if (XGetWindowProperty(display_, static_cast<::Window>(window), atom("_NET_WM_STATE"), 0,
                               64, False, XA_ATOM, &actual, &format, &items, &after,
                               &data) == Success &&
            data != nullptr && format == 32) {
            const auto* atoms = reinterpret_cast<Atom*>(data);
            found = std::find(atoms, atoms + items, wanted) != atoms + items;
        }
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    std::string class_of(::Window window) const {
        XClassHint hint{};
        std::string out;
        if (XGetClassHint(display_, window, &hint)) {
            if (hint.res_class != nullptr) {
                out = hint.res_class;
            }
            // WM_CLASS holds an instance name and a class name; only the class is reported, but
            // Xlib allocates both.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return out;
    }

    std::string title_of(::Window window) const {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        // The length counts units of four bytes, so at most 4096 bytes of the title are read.
        if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False,
                               atom("UTF8_STRING"), &actual, &format, &items, &after,
                               &data) == Success &&
            data != nullptr && format == 8) {
            out.assign(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        // Older programs set only WM_NAME, so it serves when the UTF-8 title is missing or empty.
        if (out.empty()) {
            char* name = nullptr;
            if (XFetchName(display_, window, &name) && name != nullptr) {
                out = name;
                XFree(name);
            }
        }
        return out;
    }

    Platform& platform_;
    // Guards display_ and each use of the connection. Both are mutable because even const queries
    // may have to open it.
    mutable std::mutex mutex_;
    mutable ::Display* display_ = nullptr;
};

// No connection is made here, so creating the object succeeds even without an X display; the
// methods report that later.
std::unique_ptr<plat::DesktopWindows> make_desktop_windows(Platform& platform) {
    return std::make_unique<DesktopWindows>(platform);
}

}  // namespace plat::gtk
