/*
 * Paints one overlay frame into a buffer from the frame pool. The dimmed picture goes down first,
 * then the selection's bright pixels, its border and, in Selected mode, the toolbar with its
 * buttons and labels. Later layers cover earlier ones, so the order of the steps decides what is
 * seen. The record is only read here, so it must not change until the call returns.
 */
#include "snip_overlay/overlay_frame.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "snip_pin/frame_pool.hpp"

namespace lirn::snip_overlay {
namespace {

// Fills the part of [x0, x1) × [y0, y1) that lies inside the frame.
void fill(snip_pin::BgraFrame& frame, std::int64_t x0, std::int64_t y0, std::int64_t x1,
          std::int64_t y1, plat::Rgba color) {
    // Callers pass edges that can lie outside the frame. Clamping keeps the row and column offsets
    // below from going negative or past the buffer: x from -3 to 5 fills columns 0 to 4.
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, frame.width);
    y1 = std::min<std::int64_t>(y1, frame.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    // The frame stores blue first, so the border colour 78, 161, 255 is written as the bytes 255,
    // 161, 78, 255.
    const std::uint8_t px[4] = {color.b, color.g, color.r, color.a};
    const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
    for (std::int64_t y = y0; y < y1; ++y) {
        std::uint8_t* row = frame.bytes.data() + static_cast<std::size_t>(y) * stride;
        for (std::int64_t x = x0; x < x1; ++x)
            std::memcpy(row + x * 4, px, 4);
    }
}

// Sets only the alpha bytes of the box, clipped to the frame, and leaves the drawn colours alone.
// A box wholly outside gives empty loops.
void make_opaque(snip_pin::BgraFrame& frame, const plat::Rect& box) {
    const std::int64_t x0 = std::max<std::int64_t>(box.position.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(box.position.y, 0);
    const std::int64_t x1 =
        std::min<std::int64_t>(std::int64_t{box.position.x} + box.size.width, frame.width);
    const std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t{box.position.y} + box.size.height, frame.height);
    const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
    for (std::int64_t y = y0; y < y1; ++y) {
        std::uint8_t* row = frame.bytes.data() + static_cast<std::size_t>(y) * stride;
        for (std::int64_t x = x0; x < x1; ++x)
            row[x * 4 + 3] = 255;
    }
}

}  // namespace

std::expected<snip_pin::BgraFrame, std::string> compose_snip_overlay_frame(
    const SnipOverlayState& state, LabelDrawer& labels) {
    const std::int32_t W = state.image_width(), H = state.image_height();
    snip_pin::BgraFrame frame;
    // Negative sizes become 0 before the cast to unsigned. The largest product, (2^31 - 1)² × 4,
    // still fits in 64 bits, so the limit check below sees the true size.
    const std::uint64_t bytes = std::uint64_t(std::max(W, 0)) * std::uint64_t(std::max(H, 0)) * 4;
    // The copies below read W × H × 4 bytes from both buffers without checking again, so a short
    // buffer has to be turned away here.
    if (W <= 0 || H <= 0 || bytes > snip_pin::kMaxFrameBytes || state.dimmed.size() < bytes ||
        state.source.pixels.size() < bytes) {
        return std::unexpected("CreateDIBSection 失败");
    }
    try {
        frame.bytes = snip_pin::frame_pool().take(bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected("CreateDIBSection 失败");
    }
    // The dimmed picture already has the frame's byte order. This copy writes every byte of the
    // frame, so nothing depends on what the pooled buffer held before.
    std::memcpy(frame.bytes.data(), state.dimmed.data(), bytes);
    frame.width = W;
    frame.height = H;
    if (!state.selection)
        return frame;

    const Selection& s = *state.selection;
    const std::size_t stride = static_cast<std::size_t>(W) * 4;
    // Bright region: the screenshot's own pixels, reordered to B, G, R, opaque.
    const std::int64_t bx1 = std::min<std::int64_t>(W, std::int64_t{s.x} + s.width);
    const std::int64_t by1 = std::min<std::int64_t>(H, std::int64_t{s.y} + s.height);
    for (std::int64_t y = std::max(s.y, 0); y < by1; ++y) {
        const std::uint8_t* in = state.source.pixels.data() + static_cast<std::size_t>(y) * stride;
        std::uint8_t* out = frame.bytes.data() + static_cast<std::size_t>(y) * stride;
        for (std::int64_t x = std::max(s.x, 0); x < bx1; ++x) {
            out[x * 4] = in[x * 4 + 2];
            out[x * 4 + 1] = in[x * 4 + 1];
            out[x * 4 + 2] = in[x * 4];
            out[x * 4 + 3] = 255;
        }
    }
    // Border, 2 px, inside the selection's edges.
    const std::int64_t x0 = s.x, y0 = s.y, x1 = std::int64_t{s.x} + s.width,
                       y1 = std::int64_t{s.y} + s.height;
    // The four bars overlap at the corners. A 50 × 40 selection at (100, 100) gets rows 100-101
    // and 138-139 and columns 100-101 and 148-149.
    fill(frame, x0, y0, x1, y0 + 2, kSelectionBorder);
    fill(frame, x0, y1 - 2, x1, y1, kSelectionBorder);
    fill(frame, x0, y0, x0 + 2, y1, kSelectionBorder);
    fill(frame, x1 - 2, y0, x1, y1, kSelectionBorder);

    // During a drag the frame ends here; the message handling likewise accepts toolbar clicks only
    // in Selected mode.
    if (state.mode != SnipOverlayMode::Selected)
        return frame;
    const plat::Point t = snip_toolbar_origin(s, W, H);
    fill(frame, t.x, t.y, std::int64_t{t.x} + kToolbarWidth, std::int64_t{t.y} + kToolbarHeight,
         kToolbarBackground);
    for (int i = 0; i < 3; ++i) {
        const plat::Rect b = snip_toolbar_button_rect(s, W, H, i);
        fill(frame, b.position.x, b.position.y, std::int64_t{b.position.x} + b.size.width,
             std::int64_t{b.position.y} + b.size.height,
             i == kButtonConfirm ? kConfirmButton : kOtherButton);
    }
    // Labels get a second pass, after all three button fills, so no fill can cover text that is
    // already drawn.
    for (int i = 0; i < 3; ++i) {
        const plat::Rect b = snip_toolbar_button_rect(s, W, H, i);
        labels.draw_label(frame, b, kButtonLabels[i],
                          i == kButtonConfirm ? kConfirmLabel : kOtherLabel);
        // Text drawing may leave partly transparent pixels; the toolbar stays opaque.
        make_opaque(frame, b);
    }
    return frame;
}

}  // namespace lirn::snip_overlay
