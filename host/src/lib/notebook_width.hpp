// The arithmetic of widening or narrowing a window by a number of logical pixels, keeping its left
// edge where the work area allows, its top edge and its height.
#pragma once

#include <cstdint>
#include <optional>

namespace lirn::lib {

inline constexpr int kNotebookMinWidthLogical = 720;

struct WidthAdjustResult {
    std::int32_t applied_logical = 0;
    std::int32_t before_outer_logical = 0;
    std::int32_t after_outer_logical = 0;
    bool operator==(const WidthAdjustResult&) const = default;
};

// Physical to logical pixels: divided by the scale, nearest whole number with halves away from
// zero, limited to the 32-bit range; a result that is not a number gives 0.
std::int32_t to_logical(double physical, double scale);

// Logical to physical pixels by the same rounding rule.
std::int64_t to_physical(double logical, double scale);

// A horizontal span in physical pixels: the window's outer frame or a work area.
struct Span {
    std::int64_t left = 0;
    std::int64_t width = 0;
    std::int64_t right() const { return left + width; }
};

// Where the window's outer frame goes: the current width plus the delta, never below the minimum
// width, shifted left (but not past the work area's left edge) to stay inside the work area, and
// narrowed to what fits when it still does not (never narrower than it was). The width is limited
// to what a window can have.
Span plan_width_adjust(Span frame, std::int32_t delta_logical, double scale,
                       std::optional<Span> work_area);

// The answer from the outer widths before and after, in physical pixels.
WidthAdjustResult width_adjust_result(std::int64_t before_physical, std::int64_t after_physical,
                                      double scale);

}  // namespace lirn::lib
