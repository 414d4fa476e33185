#pragma once
// Encoders for test pictures (PNG through libpng, JPEG through libjpeg).
#include <cstdint>
#include <vector>

#include "snip_pin/image.hpp"

namespace lirn::snip_pin::testing {

// An image filled by f(x, y) → {r, g, b, a}.
template <typename F>
snip_pin::RgbaImage make_image(std::uint32_t width, std::uint32_t height, F f) {
    snip_pin::RgbaImage image{width, height,
                              std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto px = f(x, y);
            for (int c = 0; c < 4; ++c)
                image.pixels[(std::size_t{y} * width + x) * 4 + c] = px[c];
        }
    }
    return image;
}

std::vector<std::uint8_t> encode_png(const snip_pin::RgbaImage& image);
// 16-bit grey with alpha: exercises the layout conversion.
std::vector<std::uint8_t> encode_png_grey16(std::uint32_t width, std::uint32_t height,
                                            std::uint16_t grey);
std::vector<std::uint8_t> encode_jpeg(const snip_pin::RgbaImage& image, int quality = 95);

}  // namespace lirn::snip_pin::testing
