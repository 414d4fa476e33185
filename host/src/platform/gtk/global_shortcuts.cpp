// Global shortcuts through XGrabKey on the root window, once per lock-key combination (Caps Lock,
// Num Lock) so that the shortcut works whatever their state.
#include "platform/global_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <map>
#include <string_view>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/platform.hpp"

// Xlib defines Status as a macro; this file means plat::Status.
#undef Status

namespace plat::gtk {
namespace {

// X compares a grab's modifiers exactly, so each lock state needs a grab of its own. Mod2 is where
// Num Lock usually sits. grab and release both walk this table, so what one takes the other gives
// back.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The bits x_modifiers can produce. filter cuts an event's state down to them, which removes lock
// keys and pressed mouse buttons; a modifier added to x_modifiers must be added here too, or its
// shortcuts would never match.
constexpr unsigned kModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Looks in the table first, then tries a single letter or digit, then a function key. Matching is
// case-sensitive, so "space" and "a" give NoSymbol, which grab turns into an error.
KeySym keysym_for(std::string_view key) {
    static const std::map<std::string_view, KeySym> named = {
        {"Space", XK_space},
        {"Enter", XK_Return},
        {"Escape", XK_Escape},
        {"Tab", XK_Tab},
        {"Backspace", XK_BackSpace},
        {"Delete", XK_Delete},
        {"Insert", XK_Insert},
        {"Home", XK_Home},
        {"End", XK_End},
        {"PageUp", XK_Page_Up},
        {"PageDown", XK_Page_Down},
        {"Up", XK_Up},
        {"Down", XK_Down},
        {"Left", XK_Left},
        {"Right", XK_Right},
        {"PrintScreen", XK_Print},
        {"Minus", XK_minus},
        {"Equal", XK_equal},
        {"Comma", XK_comma},
        {"Period", XK_period},
        {"Slash", XK_slash},
        {"Backslash", XK_backslash},
        {"Semicolon", XK_semicolon},
        {"Quote", XK_apostrophe},
        {"BracketLeft", XK_bracketleft},
        {"BracketRight", XK_bracketright},
        {"Backquote", XK_grave},
    };
    if (auto it = named.find(key); it != named.end())
        return it->second;
    // A capital names the key, not a shifted character: "C" gives XK_a + 2, which is XK_c. Shift
    // counts only when it is among the hotkey's modifiers.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
        return XK_a + (key[0] - 'A');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
        return XK_0 + (key[0] - '0');
    // "F12" gives n = 12 and XK_F1 + 11, which is XK_F12. A lone "F" was already taken as a
    // letter, while "F0" and "F36" are out of range and end as NoSymbol.
    if (key.size() >= 2 && key[0] == 'F') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9')
                return NoSymbol;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 35)
            return XK_F1 + (n - 1);
    }
    return NoSymbol;
}

// Alt and Super are taken to be Mod1 and Mod4, their usual places on X. Other bits in the input
// are ignored.
unsigned x_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & modifier::shift)
        mask |= ShiftMask;
    if (modifiers & modifier::control)
        mask |= ControlMask;
    if (modifiers & modifier::alt)
        mask |= Mod1Mask;
    if (modifiers & modifier::super)
        mask |= Mod4Mask;
    return mask;
}

class GlobalShortcuts final : public plat::GlobalShortcuts {
  public:
    explicit GlobalShortcuts(Platform&) {}

    // The filter holds a bare pointer to this object, so it must be removed before the object
    // goes; GDK would otherwise call into freed memory at the next event.
    ~GlobalShortcuts() override {
        for (auto& [id, grab] : grabs_)
            release(grab);
        if (filter_installed_) {
            gdk_window_remove_filter(gdk_get_default_root_window(), &GlobalShortcuts::filter, this);
        }
    }

    void set_handler(Handler handler) override { handler_ = std::move(handler); }

    Status grab(int id, const Hotkey& hotkey) override {
        GdkDisplay* gdk_display = gdk_display_get_default();
        if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
            return std::unexpected("global shortcuts need an X11 display");
        }
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
        const KeySym sym = keysym_for(hotkey.key);
        // Keycode 0 means that the keyboard has no such key. It must not reach XGrabKey, where 0
        // is AnyKey and would grab the whole keyboard.
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) {
            return std::unexpected("no key on this keyboard for " + hotkey.key);
        }
        install_filter(display);
        Grab grab{display, code, x_modifiers(hotkey.modifiers)};
        // XGrabKey does not return its failure; the server sends it later as an X error, which by
        // default ends the process. The trap catches it, and XSync waits until the server has
        // handled all four requests, so the error read afterwards covers each of them.
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned variant : kLockVariants) {
            XGrabKey(display, code, grab.modifiers | variant, DefaultRootWindow(display), False,
                     GrabModeAsync, GrabModeAsync);
        }
        XSync(display, False);
        const int error = gdk_x11_display_error_trap_pop(gdk_display);
        if (error != 0) {
            // One refused variant fails the whole shortcut, so the variants that did go through
            // are given back.
            release(grab);
            if (error == BadAccess) {
                return std::unexpected("the shortcut is already taken by another program");
            }
            return std::unexpected("XGrabKey failed with X error " + std::to_string(error));
        }
        if (auto it = grabs_.find(id); it != grabs_.end()) {
            release(it->second);
            grabs_.erase(it);
        }
        grabs_.emplace(id, grab);
        return {};
    }

    // An unknown id counts as success, so calling this twice is harmless.
    Status ungrab(int id) override {
        auto it = grabs_.find(id);
        if (it == grabs_.end())
            return {};
        release(it->second);
        grabs_.erase(it);
        return {};
    }

  private:
    // What was grabbed, already resolved to X terms, so that release names the same key even if
    // the keyboard layout has changed since. modifiers holds no lock bits; they are added per
    // variant.
    struct Grab {
        Display* display;
        KeyCode code;
        unsigned modifiers;
    };

    static void release(const Grab& grab) {
        GdkDisplay* gdk_display = gdk_display_get_default();
        if (gdk_display)
            gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned variant : kLockVariants) {
            XUngrabKey(grab.display, grab.code, grab.modifiers | variant,
                       DefaultRootWindow(grab.display));
        }
        if (gdk_display)
            gdk_x11_display_error_trap_pop_ignored(gdk_display);
    }

    // Called by grab once it knows the display is an X11 one. The filter then stays until the
    // destructor, even when no shortcut is left.
    void install_filter(Display* display) {
        if (filter_installed_)
            return;
        // Held keys repeat as presses only, without the releases in between.
        XkbSetDetectableAutoRepeat(display, True, nullptr);
        // The grabs are made on the root window with owner_events False, so their key events are
        // reported there, whichever window has the focus.
        gdk_window_add_filter(gdk_get_default_root_window(), &GlobalShortcuts::filter, this);
        filter_installed_ = true;
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer self_ptr) {
        auto* self = static_cast<GlobalShortcuts*>(self_ptr);
        auto* event = static_cast<XEvent*>(native);
        if (event->type != KeyPress && event->type != KeyRelease)
            return GDK_FILTER_CONTINUE;
        // With Num Lock on, Ctrl+K arrives as ControlMask | Mod2Mask; the mask leaves ControlMask,
        // which equals the stored modifiers.
        const unsigned state = event->xkey.state & kModifierMask;
        for (const auto& [id, grab] : self->grabs_) {
            if (grab.code == event->xkey.keycode && grab.modifiers == state) {
                // The handler gets true for a press and false for a release, and a held key calls
                // it with true repeatedly. The return right after it ends the loop, so a handler
                // that changes grabs_ does not upset the iteration. A matched event is consumed
                // even when no handler is set.
                if (self->handler_)
                    self->handler_(id, event->type == KeyPress);
                return GDK_FILTER_REMOVE;
            }
        }
        return GDK_FILTER_CONTINUE;
    }

    Handler handler_;
    std::map<int, Grab> grabs_;
    bool filter_installed_ = false;
};

}  // namespace

std::unique_ptr<plat::GlobalShortcuts> make_global_shortcuts(Platform& platform) {
    return std::make_unique<GlobalShortcuts>(platform);
}

}  // namespace plat::gtk
