/*
 * Scales pixel measures given at 96 DPI by integer arithmetic, then uses them to judge presses
 * relative to the window's corner and to place a restored window. Nothing here keeps state, so the
 * drag thread and the main thread can both call it without a lock.
 */
#include "main_window_drag/caption_zone.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lirn::main_window_drag {

int effective_dpi(int dpi) {
    return dpi < 97 ? 96 : dpi;
}

int caption_zone_height(int dpi) {
    return 36 * effective_dpi(dpi) / 96;
}

int caption_right_margin(int dpi) {
    return 116 * effective_dpi(dpi) / 96;
}

int caption_edge_border(int dpi) {
    return 8 * effective_dpi(dpi) / 96;
}

bool press_counts(const CaptionPress& press, int dpi) {
    // The upper bounds are exclusive: at 96 DPI and width 1120, y 35 and x 1003 count, y 36 and x
    // 1004 do not.
    return press.rel_x >= 0 && press.rel_y >= 0 && press.rel_y < caption_zone_height(dpi) &&
           press.rel_x < press.window_width - caption_right_margin(dpi);
}

bool late_press_counts(const CaptionPress& press, int dpi, bool on_window_itself) {
    const int border = caption_edge_border(dpi);
    return on_window_itself && press.rel_x >= border && press.rel_y >= border &&
           press.rel_y < caption_zone_height(dpi) &&
           press.rel_x < press.window_width - caption_right_margin(dpi);
}

plat::Point restored_grip(int cursor_x, int maximized_left, int maximized_width,
                          plat::Size restored, int dpi) {
    const double full = maximized_width < 2 ? 1.0 : maximized_width;
    const double width = restored.width < 2 ? 1.0 : restored.width;
    const double x = (cursor_x - maximized_left) / full * width;
    int grip_x = 0;
    // Casting NaN or a double outside the int range is undefined behaviour, so NaN leaves 0 and
    // the rest is clamped first.
    if (!std::isnan(x)) {
        grip_x = static_cast<int>(std::clamp(std::trunc(x),
                                             double(std::numeric_limits<std::int32_t>::min()),
                                             double(std::numeric_limits<std::int32_t>::max())));
    }
    return {grip_x, 16 * effective_dpi(dpi) / 96};
}

}  // namespace lirn::main_window_drag
