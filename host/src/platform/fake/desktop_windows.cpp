/*
 * Simulates the desktop's windows from state that tests set, with one mutex over nearly all of it.
 * Queries read that state back, while moves, activations and key taps are gathered in their own
 * records. The window map, the list of own windows, the foreground window and the grabs are
 * independent: changing one does not update the others.
 */
#include "platform/fake/desktop_windows.hpp"

#include "platform/fake/call_log.hpp"

namespace plat::fake {

DesktopWindows::DesktopWindows(Platform& platform) : platform_(platform) {}

Result<NativeWindow> DesktopWindows::native_handle(WindowId id) const {
    std::lock_guard lock(mutex_);
    if (fail_handle_) {
        return std::unexpected(std::string("the window has no native window"));
    }
    // Id 1 gives 0x4000001. The handle is computed without a lookup, so it may name a window that
    // set_window never added, and frame() then fails for it.
    return id + kHandleOffset;
}

Result<Rect> DesktopWindows::frame(NativeWindow window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        return std::unexpected(std::string("no such window"));
    }
    return it->second.frame;
}

bool DesktopWindows::minimized(NativeWindow window) const {
    // window() takes the lock itself; locking here as well would deadlock, since the mutex is not
    // recursive. The explicit this-> is needed because the parameter hides the method's name.
    return this->window(window).minimized;
}

bool DesktopWindows::maximized(NativeWindow window) const {
    return this->window(window).maximized;
}

// An unknown window is never under the cursor, although window() returns a default state for it
// whose under_cursor is true.
bool DesktopWindows::under_cursor(NativeWindow window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.under_cursor;
}

void DesktopWindows::move(NativeWindow window, Point outer) {
    std::lock_guard lock(mutex_);
    // Recorded even for an unknown window, and without the handle, so moves() does not tell which
    // window was meant.
    moves_.push_back(outer);
    if (auto it = windows_.find(window); it != windows_.end()) {
        // Only the position changes; the size set by the test stays.
        it->second.frame.position = outer;
    }
}

void DesktopWindows::activate(NativeWindow) {
    std::lock_guard lock(mutex_);
    ++activations_;
}

std::vector<NativeWindowInfo> DesktopWindows::own_windows() const {
    std::lock_guard lock(mutex_);
    return own_;
}

ForegroundWindow DesktopWindows::foreground() const {
    std::lock_guard lock(mutex_);
    return foreground_;
}

GrabState DesktopWindows::grabs() const {
    std::lock_guard lock(mutex_);
    return grabs_;
}

void DesktopWindows::tap_key(VirtualKey key) {
    std::lock_guard lock(mutex_);
    taps_.push_back(key);
}

NativeWindow DesktopWindows::own_pointer_grab() const {
    std::lock_guard lock(mutex_);
    return own_grab_;
}

void DesktopWindows::release_own_pointer_grab() {
    // Logged before the lock is taken, so the log's mutex and this one are never held together.
    calls_of(platform_).record("desktop_windows.release_own_pointer_grab");
    std::lock_guard lock(mutex_);
    own_grab_ = 0;
}

void DesktopWindows::set_window(NativeWindow window, FakeNativeWindow state) {
    std::lock_guard lock(mutex_);
    // Replaces the whole state, including a position that an earlier move() had set.
    windows_[window] = state;
}

FakeNativeWindow DesktopWindows::window(NativeWindow window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? FakeNativeWindow{} : it->second;
}

std::vector<Point> DesktopWindows::moves() const {
    std::lock_guard lock(mutex_);
    return moves_;
}

int DesktopWindows::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

std::vector<VirtualKey> DesktopWindows::taps() const {
    std::lock_guard lock(mutex_);
    return taps_;
}

void DesktopWindows::set_own_windows(std::vector<NativeWindowInfo> windows) {
    std::lock_guard lock(mutex_);
    own_ = std::move(windows);
}

void DesktopWindows::set_foreground(ForegroundWindow window) {
    std::lock_guard lock(mutex_);
    foreground_ = std::move(window);
}

void DesktopWindows::set_grabs(GrabState grabs) {
    std::lock_guard lock(mutex_);
    grabs_ = grabs;
}

void DesktopWindows::set_own_pointer_grab(NativeWindow window) {
    std::lock_guard lock(mutex_);
    own_grab_ = window;
}

}  // namespace plat::fake
