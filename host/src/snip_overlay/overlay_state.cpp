/*
 * Holds the geometry and pixel work that drawing and hit testing share, with no state of its own.
 * The toolbar functions all start from snip_toolbar_origin, so the place where the toolbar is
 * drawn and the place where it is clicked agree. The dimmed background is built in the frame's
 * byte order, so that composing a frame can copy it whole.
 */
#include "snip_overlay/overlay_state.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "snip_pin/frame_pool.hpp"

namespace lirn::snip_overlay {

// The far edge is exclusive: a drag between (10, 10) and (110, 60), in either direction, gives 100
// × 50.
std::optional<Selection> rebuild_selection(plat::Point anchor, plat::Point point, std::int32_t W,
                                           std::int32_t H) {
    // 64-bit so that no combination of points and sizes can overflow.
    const std::int64_t x = std::max<std::int64_t>(0, std::min(anchor.x, point.x));
    const std::int64_t y = std::max<std::int64_t>(0, std::min(anchor.y, point.y));
    const std::int64_t width = std::min<std::int64_t>(W, std::max(anchor.x, point.x)) - x;
    const std::int64_t height = std::min<std::int64_t>(H, std::max(anchor.y, point.y)) - y;
    // This also catches drags wholly outside the image, where the clamped size is negative: x from
    // 150 to 180 with W = 100 gives -50.
    if (width <= 1 || height <= 1)
        return std::nullopt;
    return Selection{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

plat::Point snip_toolbar_origin(const Selection& s, std::int32_t W, std::int32_t H) {
    const std::int64_t x = s.x, y = s.y, h = s.height;
    // With W = 1920 and x = 1800 the toolbar would end at 2048, so it moves to 1672. On an image
    // narrower than the toolbar it starts at 0 and sticks out.
    const std::int64_t left =
        x + kToolbarWidth <= W ? x : std::max<std::int64_t>(std::int64_t{W} - kToolbarWidth, 0);
    // Below needs 60 free pixels. With H = 1080, y = 900 and h = 150 there are only 30, so the top
    // is 840. A selection too near the top edge as well gets the toolbar at 0, over the selection.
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
    // Offsets 246 and 247 divide to 3, so the minimum keeps them on the last button. The gaps
    // between the drawn buttons count as part of a zone too.
    return static_cast<int>(std::min<std::int64_t>((std::int64_t{px} - o.x) / kButtonZone, 2));
}

// The buttons start 8, 88 and 168 pixels into the toolbar; the last ends at 240, which leaves the
// same 8-pixel margin on the right.
plat::Rect snip_toolbar_button_rect(const Selection& s, std::int32_t W, std::int32_t H, int index) {
    const plat::Point o = snip_toolbar_origin(s, W, H);
    return {{o.x + kToolbarGap + kButtonPitch * index, o.y + kToolbarGap},
            {kButtonWidth, kButtonHeight}};
}

std::vector<std::uint8_t> build_dimmed(const snip_pin::RgbaImage& source) {
    std::vector<std::uint8_t> out = snip_pin::frame_pool().take(source.pixels.size() / 4 * 4);
    const std::uint8_t* in = source.pixels.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: c × 165, then the exact floor of x / 255 for these
    // x as (x + 1 + (x >> 8)) >> 8; red and blue change places, alpha becomes 255.
    const __m128i zero = _mm_setzero_si128();
    // The largest product, 255 × 165 = 42075, fits an unsigned 16-bit lane, and the sum 42075 + 1
    // + 164 = 42240 does too; shifted by 8 it gives 165. The shifts must be logical, as such
    // values have the top bit set.
    const __m128i factor = _mm_set1_epi16(165);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto dim = [&](__m128i v) {
        v = _mm_mullo_epi16(v, factor);
        v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
        // Swaps lanes 0 and 2 of each pixel, which turns R, G, B, A into B, G, R, A.
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2));
        return _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 0, 1, 2));
    };
    for (; i + 16 <= out.size(); i += 16) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i low = dim(_mm_unpacklo_epi8(px, zero));
        const __m128i high = dim(_mm_unpackhi_epi8(px, zero));
        // The lanes dimmed alpha along with the colours, so it is forced back to 255 here.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + i),
                         _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
#endif
    // Finishes the up to three pixels left over, or does the whole picture without SSE2, with the
    // same results.
    for (; i < out.size(); i += 4) {
        out[i] = static_cast<std::uint8_t>(in[i + 2] * 165 / 255);
        out[i + 1] = static_cast<std::uint8_t>(in[i + 1] * 165 / 255);
        out[i + 2] = static_cast<std::uint8_t>(in[i] * 165 / 255);
        out[i + 3] = 255;
    }
    return out;
}

}  // namespace lirn::snip_overlay
