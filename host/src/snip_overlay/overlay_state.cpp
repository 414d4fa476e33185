#include "snip_overlay/overlay_state.hpp"

#include <algorithm>
#include <array>

#include "snip_pin/frame_pool.hpp"

namespace lirn::snip_overlay {

std::optional<Selection> rebuild_selection(plat::Point anchor, plat::Point point, std::int32_t W,
                                           std::int32_t H) {
    // 64-bit so that no combination of points and sizes can overflow.
    const std::int64_t x = std::max<std::int64_t>(0, std::min(anchor.x, point.x));
    const std::int64_t y = std::max<std::int64_t>(0, std::min(anchor.y, point.y));
    const std::int64_t width = std::min<std::int64_t>(W, std::max(anchor.x, point.x)) - x;
    const std::int64_t height = std::min<std::int64_t>(H, std::max(anchor.y, point.y)) - y;
    if (width <= 1 || height <= 1)
        return std::nullopt;
    return Selection{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

plat::Point snip_toolbar_origin(const Selection& s, std::int32_t W, std::int32_t H) {
    const std::int64_t x = s.x, y = s.y, h = s.height;
    const std::int64_t left =
        x + kToolbarWidth <= W ? x : std::max<std::int64_t>(std::int64_t{W} - kToolbarWidth, 0);
    const std::int64_t top = y + h + kToolbarHeight + kToolbarGap <= H
                                 ? y + h + kToolbarGap
                                 : std::max<std::int64_t>(y - kToolbarHeight - kToolbarGap, 0);
    return {static_cast<int>(left), static_cast<int>(top)};
}

bool snip_toolbar_contains(const Selection& s, std::int32_t W, std::int32_t H, std::int32_t px,
                           std::int32_t py) {
    const plat::Point o = snip_toolbar_origin(s, W, H);
    return std::int64_t{o.x} <= px && px < std::int64_t{o.x} + kToolbarWidth &&
           std::int64_t{o.y} <= py && py < std::int64_t{o.y} + kToolbarHeight;
}

std::optional<int> snip_toolbar_button_at(const Selection& s, std::int32_t W, std::int32_t H,
                                          std::int32_t px, std::int32_t py) {
    if (!snip_toolbar_contains(s, W, H, px, py))
        return std::nullopt;
    const plat::Point o = snip_toolbar_origin(s, W, H);
    return static_cast<int>(std::min<std::int64_t>((std::int64_t{px} - o.x) / kButtonZone, 2));
}

plat::Rect snip_toolbar_button_rect(const Selection& s, std::int32_t W, std::int32_t H, int index) {
    const plat::Point o = snip_toolbar_origin(s, W, H);
    return {{o.x + kToolbarGap + kButtonPitch * index, o.y + kToolbarGap},
            {kButtonWidth, kButtonHeight}};
}

std::vector<std::uint8_t> build_dimmed(const snip_pin::RgbaImage& source) {
    std::vector<std::uint8_t> out = snip_pin::frame_pool().take(source.pixels.size() / 4 * 4);
    const std::uint8_t* in = source.pixels.data();
    // 165 / 255 in integer arithmetic, through a table.
    static const auto table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = static_cast<std::uint8_t>(c * 165 / 255);
        return t;
    }();
    for (std::size_t i = 0; i < out.size(); i += 4) {
        out[i] = table[in[i + 2]];
        out[i + 1] = table[in[i + 1]];
        out[i + 2] = table[in[i]];
        out[i + 3] = 255;
    }
    return out;
}

}  // namespace lirn::snip_overlay
