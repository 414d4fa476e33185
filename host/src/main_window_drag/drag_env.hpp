// What the drag loops run on: the pointer, the desktop's windows, a clock with waits, and the
// shared state. Tests hand the loops a scripted clock and the fake platform.
#pragma once

#include <chrono>

#include "main_window_drag/drag_state.hpp"
#include "platform/desktop_windows.hpp"
#include "platform/input.hpp"

namespace lirn::main_window_drag {

class Pacer {
  public:
    virtual ~Pacer() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual void wait(std::chrono::milliseconds duration) = 0;
};

// The monotonic clock and high-resolution sleeps (nanosleep keeps an 8 ms step at 8 ms).
class SteadyPacer final : public Pacer {
  public:
    std::chrono::steady_clock::time_point now() const override;
    void wait(std::chrono::milliseconds duration) override;
};

struct DragEnv {
    plat::Input& input;
    plat::DesktopWindows& desktop;
    Pacer& pacer;
    MainWindowDragState& state;
};

inline constexpr std::chrono::milliseconds kStepWait{8};
inline constexpr std::chrono::milliseconds kWatchPassWait{4};
inline constexpr std::chrono::seconds kFollowDragLimit{15};

}  // namespace lirn::main_window_drag
