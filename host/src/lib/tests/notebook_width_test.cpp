/*
 * Checks the width arithmetic on plain numbers, with no window involved. plan_width_adjust takes a
 * frame in physical pixels and a logical delta and gives the new left edge and width;
 * width_adjust_result turns the widths before and after into the logical answer, with the rounding
 * that to_logical is tested for.
 */
#include "lib/notebook_width.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lirn::lib {
namespace {

constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();

TEST(NotebookWidthTest, LogicalRounding) {
    struct Case {
        double physical, scale;
        std::int32_t logical;
    };
    // Halves round away from zero: 5 / 2 = 2.5 gives 3, and -2.5 gives -3. A scale of zero or
    // below counts as 1, results out of range stop at the int32 limits, and NaN gives 0.
    const Case cases[] = {
        {1000, 1.5, 667}, {1480, 1.5, 987},      {5, 2.0, 3},
        {-5, 2.0, -3},    {3, 2.0, 2},           {100, 0.0, 100},
        {100, -1, 100},   {1e300, 1.0, kI32Max}, {-1e300, 1.0, kI32Min},
        {NAN, 1.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_logical(c.physical, c.scale), c.logical) << c.physical << " / " << c.scale;
    }
}

TEST(NotebookWidthTest, WorkedExampleAtOneHundredFiftyPercent) {
    const Span frame{100, 1000};
    const Span planned = plan_width_adjust(frame, 320, 1.5, Span{0, 3000});
    EXPECT_EQ(planned.left, 100);
    EXPECT_EQ(planned.width, 1480);
    EXPECT_EQ(width_adjust_result(1000, planned.width, 1.5), (WidthAdjustResult{320, 667, 987}));
}

TEST(NotebookWidthTest, WorkAreaAndMinimum) {
    struct Case {
        const char* name;
        Span frame;
        std::int32_t delta;
        double scale;
        std::optional<Span> area;
        Span expected;
    };
    // In the first row 800 + 300 = 1100 would end at 2600, so left becomes 1920 - 1100 = 820. In
    // the second, 2100 is cut to the area's 1870. The scaled minimum wins even over a narrower
    // window: 720 * 3 = 2160 from 800.
    const Case cases[] = {
        {"near the right edge moves left", {1500, 800}, 300, 1.0, Span{0, 1920}, {820, 1100}},
        {"does not move past the left edge", {100, 1500}, 600, 1.0, Span{50, 1870}, {50, 1870}},
        {"narrower work area keeps the width", {0, 1000}, 500, 1.0, Span{0, 900}, {0, 1000}},
        {"narrowing stops at the minimum", {0, 1000}, -600, 1.0, Span{0, 1920}, {0, 720}},
        {"minimum is scaled", {0, 1200}, -600, 1.25, Span{0, 3000}, {0, 900}},
        {"no monitor information: no clamp", {1500, 800}, 300, 1.0, std::nullopt, {1500, 1100}},
        {"huge widening stays a window width", {0, 800}, kI32Max, 3.0, std::nullopt, {0, kI32Max}},
        {"huge narrowing stops at the minimum", {0, 800}, kI32Min, 3.0, std::nullopt, {0, 2160}},
        {"absurd scale fills the work area", {0, 800}, kI32Max, 1e300, Span{0, 1920}, {0, 1920}},
    };
    for (const auto& c : cases) {
        const Span planned = plan_width_adjust(c.frame, c.delta, c.scale, c.area);
        EXPECT_EQ(planned.left, c.expected.left) << c.name;
        EXPECT_EQ(planned.width, c.expected.width) << c.name;
    }
}

TEST(NotebookWidthTest, ResultNeverOverflows) {
    // The 64-bit width is limited to int32 in the answer, for the applied change as well as for
    // the new width.
    EXPECT_EQ(width_adjust_result(0, std::numeric_limits<std::int64_t>::max(), 1.0),
              (WidthAdjustResult{kI32Max, 0, kI32Max}));
    EXPECT_EQ(width_adjust_result(1000, 720, 1.0), (WidthAdjustResult{-280, 1000, 720}));
}

}  // namespace
}  // namespace lirn::lib
