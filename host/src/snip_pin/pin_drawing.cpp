/*
 * Turns a pin's straight-alpha RGBA image into premultiplied BGRA window frames, and works out
 * sizes and positions while it zooms. compose_full_pin_frame resamples the source when the zoom
 * changes its size, then premultiplied_pin_canvas adds glow and border in one pass;
 * frame_snip_pin_image followed by premultiply_canvas reaches the same kind of frame in two steps.
 * compose_fast_pin_frame instead starts from pixels already premultiplied and leaves the glow out.
 * Both composers share the two looks and take buffers from the frame pool, and they return
 * failures, running out of memory included, as strings.
 */
#include "snip_pin/pin_drawing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "snip_pin/frame_pool.hpp"

namespace lirn::snip_pin {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

struct PinLook {
    Rgb glow;
    float strength;
    std::array<std::uint8_t, 4> border;  // R, G, B, A, straight alpha
};

constexpr PinLook kActiveLook{{91, 168, 255}, 170.0f, {91, 168, 255, 220}};
constexpr PinLook kInactiveLook{{118, 118, 118}, 110.0f, {118, 118, 118, 140}};

const PinLook& look(bool active) {
    return active ? kActiveLook : kInactiveLook;
}

// Adding 127 before the division rounds to nearest: for c = 91 and a = 220, 20020 + 127 over 255
// gives 79, where plain division would give 78. With both inputs at most 255 the result stays
// within a byte.
std::uint8_t premultiply_channel(std::uint32_t c, std::uint32_t a) {
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// Glow alphas for distances 0..12 on both axes, per look.
using GlowTable = std::array<std::array<std::uint8_t, kPinMargin + 1>, kPinMargin + 1>;

// Alpha falls with the square of the remaining distance, strength × (1 − d / 12)². At strength 170
// that is 143 for d = 1, 43 for d = 6 and 0 for d = 12.
GlowTable make_glow_table(float strength) {
    GlowTable table{};
    for (int dy = 0; dy <= kPinMargin; ++dy) {
        for (int dx = 0; dx <= kPinMargin; ++dx) {
            float d;
            // Corners use the straight-line distance, which rounds the glow off: at (9, 9) d is
            // about 12.7 and the alpha stays 0. Beside an edge one of the two is 0, so the larger
            // one is the distance.
            if (dx > 0 && dy > 0) {
                d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            } else {
                d = static_cast<float>(std::max(dx, dy));
            }
            std::uint8_t alpha = 0;
            if (d > 0.0f && d <= static_cast<float>(kPinMargin)) {
                const float t = 1.0f - d / static_cast<float>(kPinMargin);
                const float v = std::round(strength * t * t);
                alpha = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
            table[dy][dx] = alpha;
        }
    }
    return table;
}

const GlowTable& glow_table(bool active) {
    static const GlowTable active_table = make_glow_table(kActiveLook.strength);
    static const GlowTable inactive_table = make_glow_table(kInactiveLook.strength);
    return active ? active_table : inactive_table;
}

// Takes the size with margins. Zero and negative sides are refused before the cast to unsigned,
// which would turn a negative into a huge number. 16384 × 16384 pixels make exactly kMaxFrameBytes
// and still pass.
bool frame_fits(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0)
        return false;
    const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    return bytes <= kMaxFrameBytes;
}

}  // namespace

std::vector<std::uint8_t> premultiply_bgra(std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> out(rgba.size() / 4 * 4);
    const std::uint8_t* in = rgba.data();
    std::uint8_t* o = out.data();
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const std::uint32_t a = in[i + 3];
        if (a == 255) {
            o[i] = in[i + 2];
            o[i + 1] = in[i + 1];
            o[i + 2] = in[i];
            o[i + 3] = 255;
        } else if (a == 0) {
            o[i] = o[i + 1] = o[i + 2] = o[i + 3] = 0;
        } else {
            o[i] = premultiply_channel(in[i + 2], a);
            o[i + 1] = premultiply_channel(in[i + 1], a);
            o[i + 2] = premultiply_channel(in[i], a);
            o[i + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

std::uint8_t pin_glow_alpha(int dx, int dy, bool active) {
    if (dx < 0 || dy < 0 || dx > kPinMargin || dy > kPinMargin)
        return 0;
    return glow_table(active)[dy][dx];
}

// Needs image.pixels to hold width × height × 4 bytes, since the rows are copied without a check
// here. The canvas starts transparent, then gets glow, image and border, with the border last so
// that it replaces the outermost image pixels instead of blending with them.
RgbaImage frame_snip_pin_image(const RgbaImage& image, bool active) {
    const PinLook& pin_look = look(active);
    const GlowTable& glow = glow_table(active);
    const std::size_t w = image.width, h = image.height;
    const std::size_t cw = w + 2 * kPinMargin, ch = h + 2 * kPinMargin;
    RgbaImage canvas;
    canvas.width = static_cast<std::uint32_t>(cw);
    canvas.height = static_cast<std::uint32_t>(ch);
    canvas.pixels.assign(cw * ch * 4, 0);

    // Steps from canvas position p to the nearest image pixel on one axis, 0 inside the image. For
    // length 100 the image covers 12 to 111: p = 0 gives 12, p = 11 gives 1, p = 112 gives 1 and p
    // = 123 gives 12, so the results stay within the glow table.
    auto distance = [](std::size_t p, std::size_t length) -> int {
        const std::size_t m = kPinMargin;
        if (p < m)
            return static_cast<int>(m - p);
        if (p > length + m - 1)
            return static_cast<int>(p - (length + m - 1));
        return 0;
    };
    auto put_glow = [&](std::uint8_t* px, int dx, int dy) {
        const std::uint8_t alpha = glow[dy][dx];
        if (alpha == 0)
            return;
        px[0] = pin_look.glow.r;
        px[1] = pin_look.glow.g;
        px[2] = pin_look.glow.b;
        px[3] = alpha;
    };
    for (std::size_t y = 0; y < ch; ++y) {
        const int dy = distance(y, h);
        std::uint8_t* row = canvas.pixels.data() + y * cw * 4;
        if (dy > 0) {
            for (std::size_t x = 0; x < cw; ++x)
                put_glow(row + x * 4, distance(x, w), dy);
        } else {
            for (std::size_t x = 0; x < static_cast<std::size_t>(kPinMargin); ++x) {
                put_glow(row + x * 4, distance(x, w), 0);
                put_glow(row + (cw - 1 - x) * 4, distance(cw - 1 - x, w), 0);
            }
            std::memcpy(row + kPinMargin * 4, image.pixels.data() + (y - kPinMargin) * w * 4,
                        w * 4);
        }
    }
    // For an empty image `right` or `bottom` would fall in the margin (w = 0 makes right = 11),
    // and border pixels would be drawn there.
    if (w > 0 && h > 0) {
        auto put_border = [&](std::size_t x, std::size_t y) {
            std::memcpy(canvas.pixels.data() + (y * cw + x) * 4, pin_look.border.data(), 4);
        };
        const std::size_t left = kPinMargin, right = w + kPinMargin - 1;
        const std::size_t top = kPinMargin, bottom = h + kPinMargin - 1;
        for (std::size_t x = left; x <= right; ++x) {
            put_border(x, top);
            put_border(x, bottom);
        }
        for (std::size_t y = top; y <= bottom; ++y) {
            put_border(left, y);
            put_border(right, y);
        }
    }
    return canvas;
}

std::int32_t saturate_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// NaN fails both range comparisons, so it is caught first; a cast of NaN or of an out-of-range
// double to an integer would be undefined.
std::int32_t round_to_i32(double value) {
    const double r = std::round(value);
    if (std::isnan(r))
        return 0;
    if (r >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// The floor of 1 keeps a thin image from vanishing: 1 × 0.35 rounds to 0 and becomes 1.
std::int32_t zoomed_length(std::int32_t length, float scale) {
    const float product = static_cast<float>(length) * scale;
    return round_to_i32(std::max(std::round(product), 1.0f));
}

// For a 200 × 100 pin at scale 1 and delta 120, the scale becomes 1.1 and the size 220 × 110, so
// the position moves by −10 and −5 and the centre stays put.
WheelOutcome apply_wheel_delta(std::int32_t width, std::int32_t height, float scale,
                               std::int32_t image_x, std::int32_t image_y, std::int16_t delta) {
    WheelOutcome out{false, scale, image_x, image_y};
    const float steps = std::round(static_cast<float>(delta) / static_cast<float>(kWheelNotch));
    float step = steps;
    // Deltas below half a notch, as fine-grained wheels send, round to 0 steps; a delta of 40
    // still counts as one full step.
    if (steps == 0.0f)
        step = delta > 0 ? 1.0f : -1.0f;
    const float product = step * kScaleStep;
    float next = product + scale;
    next = std::max(kMinScale, next);
    next = std::min(kMaxScale, next);
    if (std::fabs(next - scale) <= kScaleThreshold)
        return out;
    const std::int64_t ow = zoomed_length(width, scale), oh = zoomed_length(height, scale);
    const std::int64_t nw = zoomed_length(width, next), nh = zoomed_length(height, next);
    out.changed = true;
    out.scale = next;
    // Half the growth goes to each side. An odd difference rounds away from zero: growing from 100
    // to 101 moves the position by −1.
    out.image_x = saturate_i32(std::int64_t{image_x} + round_to_i32((ow - nw) * 0.5));
    out.image_y = saturate_i32(std::int64_t{image_y} + round_to_i32((oh - nh) * 0.5));
    return out;
}

// The look stores R, G, B, A, so the indexes run backwards here. The active border comes out as B
// 220, G 145, R 79, A 220.
PinBorderBytes fast_border_bytes(bool active) {
    const auto& border = look(active).border;
    return {premultiply_channel(border[2], border[3]), premultiply_channel(border[1], border[3]),
            premultiply_channel(border[0], border[3]), border[3]};
}

std::expected<BgraFrame, std::string> compose_fast_pin_frame(
    std::span<const std::uint8_t> premultiplied_bgra, std::int32_t width, std::int32_t height,
    std::int32_t zoomed_width, std::int32_t zoomed_height, bool active) {
    if (width <= 0 || height <= 0)
        return std::unexpected("贴图尺寸无效");
    const std::uint64_t source_bytes =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (premultiplied_bgra.size() < source_bytes)
        return std::unexpected("原图 BGRA 缓冲不足");
    const std::int64_t cw = std::int64_t{std::max(zoomed_width, 1)} + 2 * kPinMargin;
    const std::int64_t ch = std::int64_t{std::max(zoomed_height, 1)} + 2 * kPinMargin;
    if (!frame_fits(cw, ch))
        return std::unexpected("CreateDIBSection 失败");
    // Subtracting the margins again gives the zoomed size with its floor of 1, so the divisions by
    // 2 × zw and 2 × zh cannot divide by zero.
    const std::size_t zw = static_cast<std::size_t>(cw - 2 * kPinMargin);
    const std::size_t zh = static_cast<std::size_t>(ch - 2 * kPinMargin);
    BgraFrame frame;
    try {
        frame.bytes = frame_pool().take(static_cast<std::size_t>(cw * ch * 4));
        // A recycled buffer can hold an earlier frame, and nothing below writes the margin, so
        // everything is cleared to transparent first.
        std::fill(frame.bytes.begin(), frame.bytes.end(), std::uint8_t{0});
        // Each target column samples the source at its own centre: shrinking 4 columns to 2 picks
        // 1 and 3, doubling 2 to 4 picks 0, 0, 1, 1. As 2x + 1 is less than 2 × zw, the index
        // stays below width. The columns are worked out once and reused for every row.
        std::vector<std::uint32_t> column_of(zw);
        for (std::size_t x = 0; x < zw; ++x) {
            column_of[x] =
                static_cast<std::uint32_t>((2 * x + 1) * std::uint64_t(width) / (2 * zw));
        }
        const std::size_t stride = static_cast<std::size_t>(cw) * 4;
        for (std::size_t y = 0; y < zh; ++y) {
            const std::size_t sy = (2 * y + 1) * std::uint64_t(height) / (2 * zh);
            const std::uint8_t* src =
                premultiplied_bgra.data() + sy * static_cast<std::size_t>(width) * 4;
            std::uint8_t* dst = frame.bytes.data() + (y + kPinMargin) * stride + kPinMargin * 4;
            for (std::size_t x = 0; x < zw; ++x) {
                std::memcpy(dst + x * 4, src + std::size_t{column_of[x]} * 4, 4);
            }
        }
        const PinBorderBytes border = fast_border_bytes(active);
        const std::uint8_t px[4] = {border.b, border.g, border.r, border.a};
        auto put = [&](std::size_t x, std::size_t y) {
            std::memcpy(frame.bytes.data() + y * stride + x * 4, px, 4);
        };
        const std::size_t left = kPinMargin, right = zw + kPinMargin - 1;
        const std::size_t top = kPinMargin, bottom = zh + kPinMargin - 1;
        for (std::size_t x = left; x <= right; ++x) {
            put(x, top);
            put(x, bottom);
        }
        for (std::size_t y = top; y <= bottom; ++y) {
            put(left, y);
            put(right, y);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected("CreateDIBSection 失败");
    }
    frame.width = static_cast<std::int32_t>(cw);
    frame.height = static_cast<std::int32_t>(ch);
    return frame;
}

std::expected<BgraFrame, std::string> premultiply_canvas(const RgbaImage& canvas) {
    // Sides above the signed 32-bit range turn negative in this cast and are refused along with
    // the empty ones.
    const std::int64_t w = static_cast<std::int32_t>(canvas.width);
    const std::int64_t h = static_cast<std::int32_t>(canvas.height);
    if (w <= 0 || h <= 0)
        return std::unexpected("贴图尺寸无效");
    BgraFrame frame;
    try {
        frame.bytes = premultiply_bgra(canvas.pixels);
    } catch (const std::bad_alloc&) {
        return std::unexpected("CreateDIBSection 失败");
    }
    if (frame.bytes.size() < static_cast<std::uint64_t>(w * h * 4)) {
        return std::unexpected("贴图像素缓冲不足");
    }
    frame.width = static_cast<std::int32_t>(w);
    frame.height = static_cast<std::int32_t>(h);
    return frame;
}

std::expected<BgraFrame, std::string> premultiplied_pin_canvas(const RgbaImage& image,
                                                               bool active) {
    const std::size_t w = image.width, h = image.height;
    const std::int64_t cw = std::int64_t{image.width} + 2 * kPinMargin;
    const std::int64_t ch = std::int64_t{image.height} + 2 * kPinMargin;
    // Bounding the sides first also keeps the product in frame_fits within 64 bits, and lets the
    // casts to the frame's signed width and height keep their values.
    if (w == 0 || h == 0 || cw > std::numeric_limits<std::int32_t>::max() ||
        ch > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected("贴图尺寸无效");
    }
    if (!frame_fits(cw, ch))
        return std::unexpected("CreateDIBSection 失败");
    if (image.pixels.size() < w * h * 4)
        return std::unexpected("贴图像素缓冲不足");
    const PinLook& pin_look = look(active);
    const GlowTable& glow = glow_table(active);
    // The glow's premultiplied pixel for every distance.
    std::array<std::array<std::array<std::uint8_t, 4>, kPinMargin + 1>, kPinMargin + 1> glow_px{};
    // A margin pixel depends only on its distance, so one small table of premultiplied values
    // serves the whole glow. Entries with alpha 0 are needed too: they write the transparent
    // pixels.
    for (int dy = 0; dy <= kPinMargin; ++dy) {
        for (int dx = 0; dx <= kPinMargin; ++dx) {
            const std::uint32_t a = glow[dy][dx];
            glow_px[dy][dx] = {
                premultiply_channel(pin_look.glow.b, a), premultiply_channel(pin_look.glow.g, a),
                premultiply_channel(pin_look.glow.r, a), static_cast<std::uint8_t>(a)};
        }
    }
    const PinBorderBytes border = fast_border_bytes(active);
    const std::uint8_t border_px[4] = {border.b, border.g, border.r, border.a};
    BgraFrame frame;
    try {
        // Unlike the rough frame, this buffer is not cleared, so the loops below must write every
        // pixel: whole margin rows, both side margins, and each image row including its border.
        frame.bytes = frame_pool().take(static_cast<std::size_t>(cw * ch * 4));
    } catch (const std::bad_alloc&) {
        return std::unexpected("CreateDIBSection 失败");
    }
    frame.width = static_cast<std::int32_t>(cw);
    frame.height = static_cast<std::int32_t>(ch);
    const std::size_t stride = static_cast<std::size_t>(cw) * 4;
    auto distance = [](std::size_t p, std::size_t length) -> int {
        const std::size_t m = kPinMargin;
        if (p < m)
            return static_cast<int>(m - p);
        if (p > length + m - 1)
            return static_cast<int>(p - (length + m - 1));
        return 0;
    };
    for (std::size_t y = 0; y < static_cast<std::size_t>(ch); ++y) {
        const int dy = distance(y, h);
        std::uint8_t* row = frame.bytes.data() + y * stride;
        if (dy > 0) {
            for (std::size_t x = 0; x < static_cast<std::size_t>(cw); ++x) {
                std::memcpy(row + x * 4, glow_px[dy][distance(x, w)].data(), 4);
            }
            continue;
        }
        for (std::size_t x = 0; x < static_cast<std::size_t>(kPinMargin); ++x) {
            std::memcpy(row + x * 4, glow_px[0][distance(x, w)].data(), 4);
            const std::size_t right = static_cast<std::size_t>(cw) - 1 - x;
            std::memcpy(row + right * 4, glow_px[0][distance(right, w)].data(), 4);
        }
        const std::size_t iy = y - kPinMargin;
        const std::uint8_t* in = image.pixels.data() + iy * w * 4;
        std::uint8_t* out = row + kPinMargin * 4;
        if (iy == 0 || iy == h - 1) {
            for (std::size_t x = 0; x < w; ++x)
                std::memcpy(out + x * 4, border_px, 4);
            continue;
        }
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t a = in[x * 4 + 3];
            if (a == 255) {
                out[x * 4] = in[x * 4 + 2];
                out[x * 4 + 1] = in[x * 4 + 1];
                out[x * 4 + 2] = in[x * 4];
                out[x * 4 + 3] = 255;
            } else {
                out[x * 4] = premultiply_channel(in[x * 4 + 2], a);
                out[x * 4 + 1] = premultiply_channel(in[x * 4 + 1], a);
                out[x * 4 + 2] = premultiply_channel(in[x * 4], a);
                out[x * 4 + 3] = static_cast<std::uint8_t>(a);
            }
        }
        // Written after the row so that the border replaces the outer pixels; in an image one
        // pixel wide both lines hit the same pixel.
        std::memcpy(out, border_px, 4);
        std::memcpy(out + (w - 1) * 4, border_px, 4);
    }
    return frame;
}

std::expected<BgraFrame, std::string> compose_full_pin_frame(const RgbaImage& source, float scale,
                                                             bool active) {
    std::uint32_t tw = source.width, th = source.height;
    // Near scale 1 the source size is kept as it is, without a trip through float, which cannot
    // hold every whole number above 16777216.
    if (std::fabs(scale - 1.0f) >= kScaleThreshold) {
        auto target = [&](std::uint32_t length) {
            const float v = std::max(std::round(static_cast<float>(length) * scale), 1.0f);
            // Negated so that NaN lands here as well; converting it or a value beyond the range
            // would be undefined.
            if (!(v < 4294967295.0f))
                return std::numeric_limits<std::uint32_t>::max();
            return static_cast<std::uint32_t>(v);
        };
        tw = target(source.width);
        th = target(source.height);
    }
    // Checked before resampling, so an oversized target is refused before any pixels are made for
    // it.
    if (!frame_fits(std::int64_t{tw} + 2 * kPinMargin, std::int64_t{th} + 2 * kPinMargin)) {
        if (tw == 0 || th == 0)
            return std::unexpected("贴图尺寸无效");
        return std::unexpected("CreateDIBSection 失败");
    }
    if (tw == source.width && th == source.height)
        return premultiplied_pin_canvas(source, active);
    try {
        RgbaImage resized = resize_rgba_triangle(source, tw, th);
        auto frame = premultiplied_pin_canvas(resized, active);
        // The frame has its own bytes by now, so the resampled pixels can go back to the pool for
        // reuse.
        frame_pool().give(std::move(resized.pixels));
        return frame;
    } catch (const std::bad_alloc&) {
        return std::unexpected("CreateDIBSection 失败");
    }
}

std::expected<std::vector<std::uint8_t>, std::string> build_cf_dib(const RgbaImage& image) {
    constexpr std::uint64_t kHeaderSize = 40;
    const std::uint64_t w = image.width, h = image.height;
    // Rounds 3 × w up to a multiple of 4: 5 pixels take 15 bytes and get a stride of 16.
    const std::uint64_t stride = (3 * w + 3) & ~std::uint64_t{3};
    const std::uint64_t size = stride * h;
    // With both sides in the signed 32-bit range, the 64-bit products cannot wrap. The header is
    // counted in the limit so that the whole block's size fits in 32 bits.
    if (w > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        h > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        size > std::numeric_limits<std::uint32_t>::max() - kHeaderSize ||
        image.pixels.size() < w * h * 4) {
        return std::unexpected("GlobalAlloc 失败");
    }
    std::vector<std::uint8_t> block;
    try {
        block.assign(kHeaderSize + size, 0);
    } catch (const std::bad_alloc&) {
        return std::unexpected("GlobalAlloc 失败");
    }
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(w));
    put32(8, static_cast<std::uint32_t>(h));  // positive: rows bottom-up
    block[12] = 1;                            // planes
    block[14] = 24;                           // bits per pixel
    put32(16, 0);                             // BI_RGB
    put32(20, static_cast<std::uint32_t>(size));
    for (std::uint64_t r = 0; r < h; ++r) {
        // Block row 0 is the image's last row. Alpha is dropped and the colours are copied as they
        // are, so a half-transparent pixel shows its full colour.
        const std::uint8_t* in = image.pixels.data() + (h - 1 - r) * w * 4;
        std::uint8_t* out = block.data() + kHeaderSize + r * stride;
        for (std::uint64_t x = 0; x < w; ++x) {
            out[x * 3] = in[x * 4 + 2];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4];
        }
    }
    return block;
}

}  // namespace lirn::snip_pin
