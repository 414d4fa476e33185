#pragma once
// Decoded pictures of the snip windows: 8-bit RGBA, rows top-down and contiguous.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace lirn::snip_pin {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4 bytes: R, G, B, A
};

// The most one picture may cost: its decoding, and then its pixels with everything made of them.
inline constexpr std::uint64_t kMaxDecodeBytes = 512ull * 1024 * 1024;

// What a window makes of a decoded picture while it shows it: `copies` more buffers of the
// picture's size (4 bytes a pixel), and `frames` frames of its size with `frame_margin` pixels more
// on every side, all held at once.
struct PictureUse {
    std::uint32_t copies = 0;
    std::uint32_t frames = 0;
    std::uint32_t frame_margin = 0;
};

// The most memory a `width` × `height` picture holds at any moment: `decoding` bytes while it is
// decoded, then its pixels with what `use` makes of them. Saturates instead of overflowing.
std::uint64_t picture_peak_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t decoding,
                                 const PictureUse& use);

// Decodes a PNG or a JPEG file (told from the data) into 8-bit RGBA. Every pixel layout is
// converted. The whole cost of the picture (picture_peak_bytes: the decoding, and then the
// picture with what `use` makes of it) is computed from the header first; a picture that would
// cost more than `max_bytes` is refused before anything is allocated. The error is the decoder's
// description of the fault.
std::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes,
                                                        std::uint64_t max_bytes = kMaxDecodeBytes,
                                                        const PictureUse& use = {});

// decode_image_rgba with the pin's error text "解码 PNG 失败: {}".
std::expected<RgbaImage, std::string> decode_snip_image(std::span<const std::uint8_t> bytes,
                                                        const PictureUse& use = {});

// Resamples with a separable triangle (linear) filter: support 1 source pixel, widened by the
// reduction factor when shrinking. The same size gives an exact copy. Sizes of 0 give an empty
// image. Throws std::bad_alloc when the target cannot be allocated.
RgbaImage resize_rgba_triangle(const RgbaImage& source, std::uint32_t width, std::uint32_t height);

}  // namespace lirn::snip_pin
