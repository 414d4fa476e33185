// The pointer and keyboard of the whole desktop, read from the X server on a connection of our
// own (so that any thread may ask).
#include "platform/input.hpp"

#include <mutex>
#include <vector>

#include "platform/gtk/gtk_backend.hpp"

// After our headers: Xlib defines macros (Status, …) that clash with our names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace plat::gtk {
namespace {

// Windows virtual-key numbers → X key symbols (either one pressed counts).
std::vector<KeySym> keysyms_of(VirtualKey key) {
    // Letter and digit key numbers equal their ASCII codes: 0x43 is 'C' and gives XK_a + 2, which
    // is XK_c.
    if (key >= 'A' && key <= 'Z') {
        return {static_cast<KeySym>(XK_a + (key - 'A'))};
    }
    if (key >= '0' && key <= '9') {
        return {static_cast<KeySym>(XK_0 + (key - '0'))};
    }
    // The function keys F1 to F24: 0x7B gives XK_F1 + 11, which is XK_F12.
    if (key >= 0x70 && key <= 0x87) {
        return {static_cast<KeySym>(XK_F1 + (key - 0x70))};
    }
    switch (key) {
        case 0x08:
            return {XK_BackSpace};
        case 0x09:
            return {XK_Tab};
        case 0x0D:
            return {XK_Return, XK_KP_Enter};
        // 0x10 to 0x12 do not say which side, so both keys are listed; 0xA0 to 0xA5 below name one
        // side each. Alt also lists Meta, which some keyboard layouts put on the same keys.
        case 0x10:
            return {XK_Shift_L, XK_Shift_R};
        case 0x11:
            return {XK_Control_L, XK_Control_R};
        case 0x12:
            return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R};
        case 0x1B:
            return {XK_Escape};
        case 0x20:
            return {XK_space};
        case 0x25:
            return {XK_Left};
        case 0x26:
            return {XK_Up};
        case 0x27:
            return {XK_Right};
        case 0x28:
            return {XK_Down};
        case 0x2E:
            return {XK_Delete};
        case 0x5B:
            return {XK_Super_L};
        case 0x5C:
            return {XK_Super_R};
        case 0xA0:
            return {XK_Shift_L};
        case 0xA1:
            return {XK_Shift_R};
        case 0xA2:
            return {XK_Control_L};
        case 0xA3:
            return {XK_Control_R};
        case 0xA4:
            return {XK_Alt_L};
        case 0xA5:
            return {XK_Alt_R};
        default:
            // With no symbols to try, key_down reports an unknown key as up.
            return {};
    }
}

}  // namespace

// mutex_ guards display_ and every request made on it. The public methods take the lock, while
// open and query expect it to be held already; the mutex is not recursive, so they must not lock
// it again.
class Input final : public plat::Input {
  public:
    explicit Input(Platform&) {}
    ~Input() override {
        // The connection is opened on first use, so there may be none to close.
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    Result<Point> cursor_position() const override {
        std::lock_guard lock(mutex_);
        auto q = query();
        if (!q) {
            return std::unexpected(q.error());
        }
        return q->first;
    }

    bool button_down(MouseButton button) const override {
        // The Windows button "keys" (VK_LBUTTON 0x01, VK_RBUTTON 0x02, VK_MBUTTON 0x04) map here.
        std::lock_guard lock(mutex_);
        auto q = query();
        // A bool cannot carry the error, so a failed query reads as "not pressed".
        if (!q) {
            return false;
        }
        const unsigned mask = button == MouseButton::left     ? Button1Mask
                              : button == MouseButton::middle ? Button2Mask
                                                              : Button3Mask;
        return (q->second & mask) != 0;
    }

    bool key_down(VirtualKey key) const override {
        // Mouse buttons are not in the keymap and go to button_down. This must happen before the
        // lock below, since button_down takes the same mutex.
        if (key == 0x01) {
            return button_down(MouseButton::left);
        }
        if (key == 0x02) {
            return button_down(MouseButton::right);
        }
        if (key == 0x04) {
            return button_down(MouseButton::middle);
        }
        std::lock_guard lock(mutex_);
        if (!open()) {
            return false;
        }
        char keys[32];
        // Fills 256 bits, one per keycode, set while the key is down. Keycode 38 is bit 6 of byte
        // 4, as 38 / 8 = 4 and 38 % 8 = 6.
        XQueryKeymap(display_, keys);
        for (KeySym sym : keysyms_of(key)) {
            const KeyCode code = XKeysymToKeycode(display_, sym);
            // Code 0 means that this keyboard has no key for the symbol; the next one is tried.
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) {
                return true;
            }
        }
        return false;
    }

  private:
    // Connects on first use and keeps the connection. After a failure display_ stays null, so the
    // next call tries again. display_ is mutable because const methods come through here.
    bool open() const {
        if (display_ == nullptr) {
            display_ = XOpenDisplay(nullptr);
        }
        return display_ != nullptr;
    }

    // Position and button mask come from one request, so they describe the same moment.
    // cursor_position uses the first half and button_down the second.
    Result<std::pair<Point, unsigned>> query() const {
        if (!open()) {
            return std::unexpected(std::string("cannot open the X display"));
        }
        Window root = DefaultRootWindow(display_), root_ret, child;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        // False means that the pointer is on a screen other than that of root, so the coordinates
        // would have no meaning here.
        if (!XQueryPointer(display_, root, &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) {
            return std::unexpected(std::string("the pointer is on another screen"));
        }
        return std::pair{Point{rx, ry}, mask};
    }

    mutable std::mutex mutex_;
    mutable Display* display_ = nullptr;
};

std::unique_ptr<plat::Input> make_input(Platform& platform) {
    return std::make_unique<Input>(platform);
}

}  // namespace plat::gtk
