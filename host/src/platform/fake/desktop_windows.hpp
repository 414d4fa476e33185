// Fake desktop windows: a scripted set of native windows with frames and states, which records
// every move, activation and synthetic key. Safe from any thread, like the real area.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/desktop_windows.hpp"
#include "platform/platform.hpp"

namespace plat::fake {

struct FakeNativeWindow {
    Rect frame;
    bool minimized = false;
    bool maximized = false;
    bool under_cursor = true;
};

class DesktopWindows final : public plat::DesktopWindows {
  public:
    explicit DesktopWindows(Platform& platform);

    Result<NativeWindow> native_handle(WindowId id) const override;
    Result<Rect> frame(NativeWindow window) const override;
    bool minimized(NativeWindow window) const override;
    bool maximized(NativeWindow window) const override;
    bool under_cursor(NativeWindow window) const override;
    void move(NativeWindow window, Point outer) override;
    void activate(NativeWindow window) override;
    std::vector<NativeWindowInfo> own_windows() const override;
    ForegroundWindow foreground() const override;
    GrabState grabs() const override;
    void tap_key(VirtualKey key) override;
    NativeWindow own_pointer_grab() const override;
    void release_own_pointer_grab() override;

    // Test controls. A window's native handle is its id plus this offset, unless failing.
    static constexpr NativeWindow kHandleOffset = 0x4000000;
    void set_window(NativeWindow window, FakeNativeWindow state);
    FakeNativeWindow window(NativeWindow window) const;
    void fail_native_handle(bool fail) { fail_handle_ = fail; }
    std::vector<Point> moves() const;
    int activations() const;
    std::vector<VirtualKey> taps() const;
    void set_own_windows(std::vector<NativeWindowInfo> windows);
    void set_foreground(ForegroundWindow window);
    void set_grabs(GrabState grabs);
    void set_own_pointer_grab(NativeWindow window);

  private:
    Platform& platform_;
    mutable std::mutex mutex_;
    std::map<NativeWindow, FakeNativeWindow> windows_;
    bool fail_handle_ = false;
    std::vector<Point> moves_;
    int activations_ = 0;
    std::vector<VirtualKey> taps_;
    std::vector<NativeWindowInfo> own_;
    ForegroundWindow foreground_;
    GrabState grabs_;
    NativeWindow own_grab_ = 0;
};

}  // namespace plat::fake
