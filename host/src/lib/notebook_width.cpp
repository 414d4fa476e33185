/*
 * Converts between physical and logical pixels and plans the horizontal span of a resized window.
 * The logical delta and minimum width are first made physical, the plan is worked out in 64-bit
 * physical pixels, and the measured widths are turned back into logical ones for the answer.
 * Values out of range stick at the nearest limit instead of wrapping.
 */
#include "lib/notebook_width.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lirn::lib {
namespace {

constexpr std::int64_t kMaxWindowWidth = std::numeric_limits<std::int32_t>::max();

// Zero, negative, infinite and NaN scales count as 1, so the division in to_logical never has a
// zero divisor.
double usable_scale(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Casting a double that does not fit the integer type is undefined behaviour, so the limits are
// tested first. The lower test is strict because -2^63 itself fits.
std::int64_t clamp_to_int64(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or above it is out of range.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum overflows only when both operands have the same sign, so the sign of b alone tells
        // which limit was passed.
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

}  // namespace

std::int32_t to_logical(double physical, double scale) {
    const double value = std::round(physical / usable_scale(scale));  // halves away from zero
    if (std::isnan(value))
        return 0;
    return static_cast<std::int32_t>(std::clamp(value,
                                                double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

std::int64_t to_physical(double logical, double scale) {
    return clamp_to_int64(std::round(logical * usable_scale(scale)));
}

Span plan_width_adjust(Span frame, std::int32_t delta_logical, double scale,
                       std::optional<Span> work_area) {
    const std::int64_t delta = to_physical(delta_logical, scale);
    const std::int64_t minimum = to_physical(kNotebookMinWidthLogical, scale);
    // With a frame at left 1000, width 800, delta 400 and scale 1.5, the delta is 600 and the
    // minimum 1080, giving a target of 1400.
    std::int64_t target = std::max(minimum, saturating_add(frame.width, delta));
    target = std::clamp<std::int64_t>(target, 1, kMaxWindowWidth);
    std::int64_t left = frame.left;
    if (work_area) {
        const std::int64_t area_right = work_area->right();
        if (saturating_add(left, target) > area_right) {
            // In a work area from 0 to 1920, that target would end at 2400, so left becomes 1920 -
            // 1400 = 520.
            left = std::max(saturating_add(area_right, -target), work_area->left);
            if (saturating_add(left, target) > area_right) {
                // Reached when even the area's left edge leaves too little room. A target of 2100
                // in a 1920 area becomes 1920, but a frame already 2000 wide keeps its 2000.
                target = std::max(frame.width, area_right - left);
            }
        }
    }
    return Span{left, target};
}

WidthAdjustResult width_adjust_result(std::int64_t before_physical, std::int64_t after_physical,
                                      double scale) {
    const std::int32_t before = to_logical(double(before_physical), scale);
    const std::int32_t after = to_logical(double(after_physical), scale);
    // Subtracting the rounded widths keeps the three reported numbers consistent; 64 bits are
    // needed because two 32-bit values can differ by more than 32 bits hold.
    const std::int64_t applied = std::int64_t(after) - std::int64_t(before);
    return {static_cast<std::int32_t>(
                std::clamp<std::int64_t>(applied, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max())),
            before, after};
}

}  // namespace lirn::lib
