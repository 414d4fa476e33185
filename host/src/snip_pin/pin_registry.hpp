#pragma once
// The record of every pinned snip, the process-wide registry of pins, and the main thread's drag
// record.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "snip_pin/image.hpp"

namespace lirn::snip_pin {

struct SnipPin {
    std::uint64_t pin_id = 0;
    std::string session_id;
    // Shared, never changed after creation: drawing and copying take references under the lock
    // and work after releasing it.
    std::shared_ptr<const std::vector<std::uint8_t>> png_bytes;
    std::shared_ptr<const RgbaImage> source_rgba;
    std::shared_ptr<const std::vector<std::uint8_t>> premultiplied_bgra;
    std::int32_t width = 0;  // image size at zoom 1, > 0
    std::int32_t height = 0;
    float scale = 1.0f;        // 0.35 to 3
    std::int32_t image_x = 0;  // screen position of the image's top-left pixel
    std::int32_t image_y = 0;
    bool active = true;  // drawn in the active (blue) look
};

struct Registry {
    std::mutex mutex;
    std::map<plat::WindowId, SnipPin> pins;
    std::atomic<std::uint64_t> next_pin_id{1};
};

// The process-wide registry.
Registry& registry();

// The window rectangle of a pin: the zoomed image with a 12-pixel margin on every side.
plat::Rect snip_pin_window_rect(std::int32_t image_x, std::int32_t image_y, std::int32_t width,
                                std::int32_t height, float scale);

// Gives the window's pin the requested look and, when it becomes active, takes the look from every
// other pin. Answers the windows whose flag changed (to be redrawn).
std::vector<plat::WindowId> set_snip_pin_active(Registry& registry, plat::WindowId window,
                                                bool active);

// The drag in progress on a thread: which pin, and the press point minus the pin's image position.
struct SnipPinDragState {
    plat::WindowId window = 0;
    std::int32_t grab_dx = 0;
    std::int32_t grab_dy = 0;
};

// Per-thread state of the pin windows (only the main thread has pins).
struct PinThreadState {
    std::optional<SnipPinDragState> drag;
    bool fast_render_posted = false;
};

PinThreadState& pin_thread_state();

void snip_pin_drag_begin(PinThreadState& state, plat::Point press, const SnipPin& pin,
                         plat::WindowId window);
void snip_pin_drag_clear(PinThreadState& state);

}  // namespace lirn::snip_pin
