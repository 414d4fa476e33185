#pragma once
// Turning the rows of an X image (any true-colour pixel layout) into PNG scanlines: a filter
// byte of 0 followed by 8-bit R, G, B per pixel.
#include <cstddef>
#include <cstdint>

namespace lirn::stub_capture {

struct PixelLayout {
    int bits_per_pixel = 32;  // 8, 16, 24 or 32
    bool msb_first = false;   // the image's byte order
    std::uint32_t red_mask = 0xff0000;
    std::uint32_t green_mask = 0x00ff00;
    std::uint32_t blue_mask = 0x0000ff;
};

// Whether the layout can be read: a supported pixel size and three non-empty masks that fit it.
bool readable(const PixelLayout& layout);

// Bytes of one scanline of `width` pixels: the filter byte and three bytes per pixel.
inline std::size_t scanline_bytes(int width) {
    return 1 + static_cast<std::size_t>(width) * 3;
}

// Writes `rows` scanlines to `out` (scanline_bytes(width) apart) from image rows `stride` bytes
// apart; each channel is scaled to the full 0–255 range.
void to_scanlines(const std::uint8_t* image, std::size_t stride, int width, int rows,
                  const PixelLayout& layout, std::uint8_t* out);

}  // namespace lirn::stub_capture
