#include "capture/scanlines.hpp"

#include <bit>
#include <initializer_list>

namespace lirn::stub_capture {
namespace {

struct Channel {
    std::uint32_t mask;
    int shift;
    std::uint32_t max;  // the channel's largest value after the shift
};

Channel channel(std::uint32_t mask) {
    const int shift = std::countr_zero(mask);
    return {mask, shift, mask >> shift};
}

std::uint8_t to_byte(std::uint32_t pixel, const Channel& c) {
    const std::uint32_t value = (pixel & c.mask) >> c.shift;
    if (c.max == 255) {
        return static_cast<std::uint8_t>(value);
    }
    return static_cast<std::uint8_t>((value * 255 + c.max / 2) / c.max);
}

std::uint32_t read_pixel(const std::uint8_t* at, int bytes, bool msb_first) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const int shift = msb_first ? (bytes - 1 - i) * 8 : i * 8;
        value |= static_cast<std::uint32_t>(at[i]) << shift;
    }
    return value;
}

// The byte of a pixel that holds a whole 8-bit channel, or -1.
int whole_byte(std::uint32_t mask, int bytes, bool msb_first) {
    const int shift = std::countr_zero(mask);
    if (mask >> shift != 0xff || shift % 8 != 0 || shift / 8 >= bytes) {
        return -1;
    }
    return msb_first ? bytes - 1 - shift / 8 : shift / 8;
}

}  // namespace

bool readable(const PixelLayout& layout) {
    const int bpp = layout.bits_per_pixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return false;
    }
    const std::uint64_t fits = bpp == 32 ? 0xffffffffULL : (1ULL << bpp) - 1;
    for (std::uint32_t mask : {layout.red_mask, layout.green_mask, layout.blue_mask}) {
        // A channel's bits are one run, as every true-colour visual has them.
        if (mask == 0 || mask > fits ||
            !std::has_single_bit((mask >> std::countr_zero(mask)) + 1)) {
            return false;
        }
    }
    return true;
}

void to_scanlines(const std::uint8_t* image, std::size_t stride, int width, int rows,
                  const PixelLayout& layout, std::uint8_t* out) {
    const int bytes = layout.bits_per_pixel / 8;
    const int r = whole_byte(layout.red_mask, bytes, layout.msb_first);
    const int g = whole_byte(layout.green_mask, bytes, layout.msb_first);
    const int b = whole_byte(layout.blue_mask, bytes, layout.msb_first);
    const Channel red = channel(layout.red_mask);
    const Channel green = channel(layout.green_mask);
    const Channel blue = channel(layout.blue_mask);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* from = image + static_cast<std::size_t>(y) * stride;
        std::uint8_t* to = out + static_cast<std::size_t>(y) * scanline_bytes(width);
        *to++ = 0;
        if (bytes == 4 && r == 2 && g == 1 && b == 0) {
            // The common 32-bit layout with its offsets known to the compiler, which then
            // vectorises the loop.
            for (int x = 0; x < width; ++x, from += 4, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
            continue;
        }
        if (r >= 0 && g >= 0 && b >= 0) {
            // Each channel a byte of its own: copied byte by byte.
            for (int x = 0; x < width; ++x, from += bytes, to += 3) {
                to[0] = from[r];
                to[1] = from[g];
                to[2] = from[b];
            }
            continue;
        }
        for (int x = 0; x < width; ++x, from += bytes, to += 3) {
            const std::uint32_t pixel = read_pixel(from, bytes, layout.msb_first);
            to[0] = to_byte(pixel, red);
            to[1] = to_byte(pixel, green);
            to[2] = to_byte(pixel, blue);
        }
    }
}

}  // namespace lirn::stub_capture
