#pragma once
// Pixels of a pinned snip: premultiplication, the framed canvas with glow and border, the rough
// frame shown at once while zooming, and the zoom maths. Everything here is pure.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "snip_pin/image.hpp"

namespace lirn::snip_pin {

// The window lies this far beyond the image on every side.
inline constexpr std::int32_t kPinMargin = 12;
inline constexpr float kMinScale = 0.35f;
inline constexpr float kMaxScale = 3.0f;
inline constexpr float kScaleStep = 0.1f;
inline constexpr float kScaleThreshold = 0.001f;
inline constexpr int kWheelNotch = 120;

// The most a single frame buffer of a snip window may take; larger frames fail to render instead
// of exhausting memory.
inline constexpr std::uint64_t kMaxFrameBytes = 1024ull * 1024 * 1024;

// A frame ready for a layered window: premultiplied B, G, R, A, rows top-down.
struct BgraFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

// R, G, B, A in; B, G, R, A out with every colour times A / 255, rounded to nearest. A trailing
// group of fewer than four bytes is dropped.
std::vector<std::uint8_t> premultiply_bgra(std::span<const std::uint8_t> rgba);

// (w + 24) × (h + 24) canvas, straight alpha: the glow in the margin, the image at (12, 12), a
// 1-pixel border over the image's outermost pixels. Blue for the active pin, grey otherwise.
RgbaImage frame_snip_pin_image(const RgbaImage& image, bool active);

// Glow alpha at distance (dx, dy) from the image, 0 ≤ dx, dy ≤ 12 (exposed for tests).
std::uint8_t pin_glow_alpha(int dx, int dy, bool active);

// `length` × `scale` in 32-bit float, rounded half away from zero, at least 1, saturated to i32.
std::int32_t zoomed_length(std::int32_t length, float scale);

// Round half away from zero, saturated to i32.
std::int32_t round_to_i32(double value);

// Clamps a 64-bit position or size to the signed 32-bit range.
std::int32_t saturate_i32(std::int64_t value);

struct WheelOutcome {
    bool changed = false;
    float scale = 1.0f;
    std::int32_t image_x = 0;
    std::int32_t image_y = 0;
};

// One wheel message of `delta` units on a pin: at least one step of 0.1 in the delta's direction,
// clamped to 0.35–3, ignored when the change is within 0.001; the centre is kept.
WheelOutcome apply_wheel_delta(std::int32_t width, std::int32_t height, float scale,
                               std::int32_t image_x, std::int32_t image_y, std::int16_t delta);

// Border colours of the rough frame, premultiplied B, G, R, A.
struct PinBorderBytes {
    std::uint8_t b, g, r, a;
};
PinBorderBytes fast_border_bytes(bool active);

// The rough frame drawn at once on a zoom step: the premultiplied source stretched to zw × zh by
// nearest pixel at (12, 12), a 1-pixel border, and a transparent margin. Errors: "贴图尺寸无效",
// "原图 BGRA 缓冲不足", and "CreateDIBSection 失败" when the frame cannot be allocated.
std::expected<BgraFrame, std::string> compose_fast_pin_frame(
    std::span<const std::uint8_t> premultiplied_bgra, std::int32_t width, std::int32_t height,
    std::int32_t zoomed_width, std::int32_t zoomed_height, bool active);

// frame_snip_pin_image followed by premultiplication, in one pass into a recycled buffer.
std::expected<BgraFrame, std::string> premultiplied_pin_canvas(const RgbaImage& image, bool active);

// The full-quality frame: the source resampled to the zoom (an exact copy when the zoom is within
// 0.001 of 1 or keeps the size), framed and premultiplied.
std::expected<BgraFrame, std::string> compose_full_pin_frame(const RgbaImage& source, float scale,
                                                             bool active);

// Premultiplies a canvas into a frame. Errors: "贴图尺寸无效", "贴图像素缓冲不足".
std::expected<BgraFrame, std::string> premultiply_canvas(const RgbaImage& canvas);

// The clipboard's CF_DIB block of an image: a 40-byte BITMAPINFOHEADER (24 bits, bottom-up) and
// the rows, B, G, R per pixel, each row padded with zeros to a multiple of 4 bytes.
std::expected<std::vector<std::uint8_t>, std::string> build_cf_dib(const RgbaImage& image);

}  // namespace lirn::snip_pin
