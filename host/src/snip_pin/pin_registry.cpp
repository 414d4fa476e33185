/*
 * Works out a pin's window rectangle, moves the active look between pins and records where a drag
 * took hold. The pins are shared by the whole process under the registry's mutex, while the drag
 * record belongs to one thread and takes no lock. A change of look only edits flags here, so the
 * caller redraws after the lock is gone.
 */
#include "snip_pin/pin_registry.hpp"

#include "snip_pin/pin_drawing.hpp"

namespace lirn::snip_pin {

Registry& registry() {
    static Registry registry;
    return registry;
}

plat::Rect snip_pin_window_rect(std::int32_t image_x, std::int32_t image_y, std::int32_t width,
                                std::int32_t height, float scale) {
    const std::int64_t zw = zoomed_length(width, scale);
    const std::int64_t zh = zoomed_length(height, scale);
    // With zoomed lengths of 200 and 100 and the image at (100, 50), the window starts at (88, 38)
    // and measures 224 by 124.
    return {{saturate_i32(std::int64_t{image_x} - kPinMargin),
             saturate_i32(std::int64_t{image_y} - kPinMargin)},
            {saturate_i32(zw + 2 * kPinMargin), saturate_i32(zh + 2 * kPinMargin)}};
}

std::vector<plat::WindowId> set_snip_pin_active(Registry& registry, plat::WindowId window,
                                                bool active) {
    std::vector<plat::WindowId> changed;
    std::lock_guard lock(registry.mutex);
    for (auto& [id, pin] : registry.pins) {
        if (id == window) {
            if (pin.active != active) {
                pin.active = active;
                changed.push_back(id);
            }
        } else if (active && pin.active) {
            // Reached only when activating: taking the look from one pin leaves the others as they
            // were.
            pin.active = false;
            changed.push_back(id);
        }
    }
    return changed;
}

PinThreadState& pin_thread_state() {
    thread_local PinThreadState state;
    return state;
}

void snip_pin_drag_begin(PinThreadState& state, plat::Point press, const SnipPin& pin,
                         plat::WindowId window) {
    // A press at (150, 90) on an image at (100, 50) stores (50, 40).
    state.drag = SnipPinDragState{window, saturate_i32(std::int64_t{press.x} - pin.image_x),
                                  saturate_i32(std::int64_t{press.y} - pin.image_y)};
}

void snip_pin_drag_clear(PinThreadState& state) {
    state.drag.reset();
}

}  // namespace lirn::snip_pin
