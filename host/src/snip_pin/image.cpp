/*
 * Turns PNG or JPEG bytes into 8-bit RGBA and resamples such pictures. decode_image_rgba picks a
 * decoder from the leading bytes; each decoder in this file reads the header, prices the picture
 * with picture_peak_bytes, and takes its pixel buffer only when the price is within the limit.
 * Library failures become error strings, JPEG ones through a setjmp/longjmp pair.
 * resize_rgba_triangle works separately on decoded pixels: it builds fixed-point weights per axis
 * and applies them in a horizontal and then a vertical pass. Result buffers come from the calling
 * thread's frame pool with unspecified contents, so the code that takes one must write every byte.
 */
#include "snip_pin/image.hpp"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/fmt.hpp"
#include "snip_pin/frame_pool.hpp"
#include "snip_pin/png_direct.hpp"

namespace lirn::snip_pin {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The length is checked first, so that memcmp stays inside inputs shorter than the signature.
bool is_png(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

// FF D8 is the JPEG start-of-image marker; the third FF begins the marker that follows it.
bool is_jpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::string too_large(std::uint64_t need, std::uint64_t limit) {
    return plat::fmt(
        "the picture needs {} bytes to decode and show, more than the limit of {} bytes", need,
        limit);
}

// The builtin returns true on overflow. UINT64_MAX then stands for "too much", so an enormous
// header size compares above the byte limit instead of wrapping to a small number that would pass.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes,
                                                 std::uint64_t max_bytes, const PictureUse& use) {
    // libpng's simplified API requires a zeroed struct with the version set before the first call.
    // The begin call reads only the header, which gives the size and format that the cost check
    // needs; finish_read decodes the pixels.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected(plat::fmt("PNG: {}", message));
    }
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    // A 16-bit file is converted row by row through 16-bit samples; count them as well.
    const std::uint64_t per_pixel = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 8 : 4;
    // Must be computed before image.format is overwritten below, because the format still
    // describes the file here and shows whether it has 16-bit samples.
    const std::uint64_t need =
        picture_peak_bytes(image.width, image.height, pixels * per_pixel, use);
    if (image.width == 0 || image.height == 0) {
        png_image_free(&image);
        return RgbaImage{};
    }
    if (need > max_bytes) {
        png_image_free(&image);
        return std::unexpected(too_large(need, max_bytes));
    }
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    try {
        // The buffer may be a recycled one with old pixels in it; png_image_finish_read overwrites
        // all of it. The exception is caught here because libpng's state still has to be freed.
        out.pixels = frame_pool().take(pixels * 4);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return std::unexpected("not enough memory for the picture");
    }
    // Asking for RGBA makes libpng convert palette, grey and 16-bit files. As alpha is kept and no
    // colour map is requested, the background and colour map arguments can be null.
    image.format = PNG_FORMAT_RGBA;
    // libpng counts the row stride in components, which are single bytes in this format.
    const auto stride = static_cast<png_int_32>(out.width * 4);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), stride, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected(plat::fmt("PNG: {}", message));
    }
    png_image_free(&image);
    return out;
}

struct JpegError {
    // Has to stay the first member: libjpeg hands back a pointer to the manager, and
    // jpeg_error_exit casts it to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted into the struct first,
// since decode_jpeg reads it after the jump.
void jpeg_error_exit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Replaces libjpeg's own handler, which would print warnings to stderr. Warnings do not stop
// decoding; only error_exit does.
void jpeg_quiet(j_common_ptr, int) {}

// Only C frames lie between setjmp and longjmp here; `out` lives in this frame and stays valid.
std::expected<RgbaImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                  std::uint64_t max_bytes, const PictureUse& use) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_error_exit;
    error.manager.emit_message = jpeg_quiet;
    error.message[0] = '\0';
    RgbaImage out;
    std::string fault;
    // Armed before jpeg_create_decompress because that call can already report an error. setjmp
    // returns 0 on the first pass; a longjmp comes back here with 1, and the decoder is destroyed
    // before the message is returned.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return std::unexpected(plat::fmt("JPEG: {}", error.message));
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Valid only after jpeg_read_header, which also sets a default output space that the next line
    // replaces. libjpeg does not convert CMYK to RGB, so such files are read as four ink channels
    // and converted at the end. Others come out as RGBA directly.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
    // Output rows plus, for a progressive file, the whole-image coefficient buffers (two bytes per
    // sample and component, rounded up to 8 × 8 blocks).
    std::uint64_t need = pixels * 4;
    if (info.progressive_mode) {
        // A block has 64 coefficients of two bytes, hence 128. For a 1000 × 800 file with three
        // components: 126 × 101 blocks × 128 × 3 = 4,886,784 bytes, on top of 3,200,000 bytes of
        // output rows.
        const std::uint64_t blocks_w = (std::uint64_t{info.image_width} + 7) / 8 + 1;
        const std::uint64_t blocks_h = (std::uint64_t{info.image_height} + 7) / 8 + 1;
        need += blocks_w * blocks_h * 128 * static_cast<std::uint64_t>(info.num_components);
    }
    need = picture_peak_bytes(info.image_width, info.image_height, need, use);
    if (need > max_bytes) {
        fault = too_large(need, max_bytes);
    } else {
        out.width = info.image_width;
        out.height = info.image_height;
        try {
            out.pixels = frame_pool().take(pixels * 4);
        } catch (const std::bad_alloc&) {
            fault = "not enough memory for the picture";
        }
    }
    // The size refusal and the failed allocation both end here, so the decoder is destroyed in one
    // place before returning.
    if (!fault.empty()) {
        jpeg_destroy_decompress(&info);
        return std::unexpected(std::move(fault));
    }
    // Set before jpeg_start_decompress, which allocates the library's working buffers.
    info.mem->max_memory_to_use = static_cast<long>(max_bytes);
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{out.width} * 4;
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row pointer is computed anew on
        // each pass.
        JSAMPROW row = out.pixels.data() + std::size_t{info.output_scanline} * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const bool adobe_inverted = info.saw_Adobe_marker;
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Four bytes C, M, Y, K per pixel, in place to R, G, B, 255.
        for (std::size_t i = 0; i + 4 <= out.pixels.size(); i += 4) {
            int c = out.pixels[i], m = out.pixels[i + 1], y = out.pixels[i + 2],
                k = out.pixels[i + 3];
            // Adobe files store the inks inverted, with 255 meaning no ink. Other files are
            // inverted here to match, so that each colour is ink × black / 255, rounded: C = 55
            // and K = 51 become 200 and 204, and red is (40800 + 127) / 255 = 160.
            if (!adobe_inverted) {
                c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            }
            out.pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
            out.pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            out.pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            out.pixels[i + 3] = 255;
        }
    }
    return out;
}

// Contributions of source pixels to each target pixel along one axis, in 14-bit fixed point.
struct AxisWeights {
    std::vector<std::uint32_t> first;   // first source index per target index
    std::vector<std::uint32_t> count;   // number of taps per target index
    std::vector<std::uint32_t> offset;  // start of the taps in `weights`
    std::vector<std::int32_t> weights;
};

constexpr int kWeightBits = 14;

// Both lengths must be above 0. Shrinking 4 pixels to 2 gives a support of 2 and, for target 0, a
// centre of 1.0: the taps are 0.75, 0.75, 0.25 and 0, and the last is trimmed. Scaled to 16384
// they round to 7022, 7022 and 2341, one too many, so the first becomes 7021.
AxisWeights triangle_weights(std::uint32_t source_len, std::uint32_t target_len) {
    AxisWeights axis;
    axis.first.resize(target_len);
    axis.count.resize(target_len);
    axis.offset.resize(target_len);
    const double scale = static_cast<double>(target_len) / source_len;
    const double support = scale < 1.0 ? 1.0 / scale : 1.0;
    std::vector<double> taps;
    for (std::uint32_t i = 0; i < target_len; ++i) {
        // Pixel centres lie at half positions, so the target's centre is mapped back to source
        // coordinates with the 0.5 included.
        const double center = (i + 0.5) / scale;
        const auto lo = static_cast<std::int64_t>(std::floor(center - support));
        const auto hi = static_cast<std::int64_t>(std::ceil(center + support));
        // Taps outside the picture are dropped, and dividing by `sum` later spreads their share
        // over the rest, so edges do not darken.
        const std::int64_t from = std::max<std::int64_t>(lo, 0);
        const std::int64_t to = std::min<std::int64_t>(hi, std::int64_t{source_len} - 1);
        taps.clear();
        double sum = 0;
        for (std::int64_t j = from; j <= to; ++j) {
            const double x = std::abs((j + 0.5 - center) / support);
            const double w = x < 1.0 ? 1.0 - x : 0.0;
            taps.push_back(w);
            sum += w;
        }
        // Trim zero taps at both ends.
        std::size_t begin = 0, end = taps.size();
        while (begin < end && taps[begin] == 0.0)
            ++begin;
        while (end > begin && taps[end - 1] == 0.0)
            --end;
        if (begin == end) {  // cannot happen for positive sizes; keep the nearest pixel
            const auto nearest = static_cast<std::int64_t>(
                std::clamp<double>(std::floor(center), 0.0, static_cast<double>(source_len - 1)));
            axis.first[i] = static_cast<std::uint32_t>(nearest);
            axis.count[i] = 1;
            axis.offset[i] = static_cast<std::uint32_t>(axis.weights.size());
            axis.weights.push_back(1 << kWeightBits);
            continue;
        }
        axis.first[i] = static_cast<std::uint32_t>(from + static_cast<std::int64_t>(begin));
        axis.count[i] = static_cast<std::uint32_t>(end - begin);
        axis.offset[i] = static_cast<std::uint32_t>(axis.weights.size());
        std::int32_t total = 0;
        std::size_t largest = begin;
        for (std::size_t k = begin; k < end; ++k) {
            const auto w =
                static_cast<std::int32_t>(std::lround(taps[k] / sum * (1 << kWeightBits)));
            axis.weights.push_back(w);
            total += w;
            if (taps[k] > taps[largest])
                largest = k;
        }
        // Make the weights sum to exactly one so that flat areas keep their value.
        axis.weights[axis.offset[i] + (largest - begin)] += (1 << kWeightBits) - total;
    }
    return axis;
}

// Adding half a unit before the shift rounds to nearest: 200 × 16384 + 8192 gives 201. The clamp
// keeps the narrowing cast in range.
std::uint8_t to_channel(std::int32_t acc) {
    const std::int32_t v = (acc + (1 << (kWeightBits - 1))) >> kWeightBits;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// For 1000 × 800 with one copy, two frames and a margin of 12: the picture is 3,200,000 bytes and
// a frame 1024 × 824 × 4 = 3,375,104, so showing it takes 2 × 3,200,000 + 2 × 3,375,104 =
// 13,150,208. The larger of that and `decoding` counts, not their sum, as the two phases follow
// each other.
std::uint64_t picture_peak_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t decoding,
                                 const PictureUse& use) {
    const std::uint64_t picture = saturating_mul(saturating_mul(width, height), 4);
    const std::uint64_t margins = std::uint64_t{use.frame_margin} * 2;
    const std::uint64_t frame = saturating_mul(
        saturating_mul(saturating_add(width, margins), saturating_add(height, margins)), 4);
    const std::uint64_t shown = saturating_add(
        saturating_mul(picture, std::uint64_t{use.copies} + 1), saturating_mul(frame, use.frames));
    return std::max(decoding, shown);
}

std::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes,
                                                        std::uint64_t max_bytes,
                                                        const PictureUse& use) {
    if (bytes.empty())
        return std::unexpected("no image data");
    if (is_png(bytes)) {
        // When decode_png_direct gives no result, the same bytes go through libpng, whose error
        // text is then the one reported.
        if (auto direct = decode_png_direct(bytes, max_bytes, use))
            return std::move(*direct);
        return decode_png(bytes, max_bytes, use);
    }
    if (is_jpeg(bytes))
        return decode_jpeg(bytes, max_bytes, use);
    return std::unexpected("unsupported image format (only PNG and JPEG are accepted)");
}

std::expected<RgbaImage, std::string> decode_snip_image(std::span<const std::uint8_t> bytes,
                                                        const PictureUse& use) {
    auto image = decode_image_rgba(bytes, kMaxDecodeBytes, use);
    if (!image)
        return std::unexpected(plat::fmt("解码 PNG 失败: {}", image.error()));
    return image;
}

RgbaImage resize_rgba_triangle(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
    RgbaImage out;
    if (width == 0 || height == 0 || source.width == 0 || source.height == 0)
        return out;
    if (width == source.width && height == source.height)
        return source;
    out.width = width;
    out.height = height;
    const std::size_t src_w = source.width, src_h = source.height;
    const std::size_t dst_w = width, dst_h = height;

    // Horizontal pass: every source row to the target width.
    std::vector<std::uint8_t> wide;
    // Stays on the source's own pixels when the width is unchanged, which saves a copy; otherwise
    // it moves to `wide` after the horizontal pass.
    const std::uint8_t* rows = source.pixels.data();
    if (dst_w != src_w) {
        const AxisWeights ax = triangle_weights(source.width, width);
        wide.resize(src_h * dst_w * 4);
        for (std::size_t y = 0; y < src_h; ++y) {
            const std::uint8_t* in = source.pixels.data() + y * src_w * 4;
            std::uint8_t* o = wide.data() + y * dst_w * 4;
            for (std::size_t x = 0; x < dst_w; ++x) {
                std::int32_t r = 0, g = 0, b = 0, a = 0;
                const std::uint8_t* p = in + std::size_t{ax.first[x]} * 4;
                const std::int32_t* w = ax.weights.data() + ax.offset[x];
                for (std::uint32_t k = 0; k < ax.count[x]; ++k, p += 4) {
                    r += w[k] * p[0];
                    g += w[k] * p[1];
                    b += w[k] * p[2];
                    a += w[k] * p[3];
                }
                o[x * 4] = to_channel(r);
                o[x * 4 + 1] = to_channel(g);
                o[x * 4 + 2] = to_channel(b);
                o[x * 4 + 3] = to_channel(a);
            }
        }
        rows = wide.data();
    }

    // Vertical pass, one target row at a time over whole rows (vectorises well).
    const std::size_t row_bytes = dst_w * 4;
    // Contents are unspecified, so either the memcpy or the vertical loop below has to fill the
    // whole buffer.
    out.pixels = frame_pool().take(dst_h * row_bytes);
    // Equal sizes returned earlier, so the width has changed here and `rows` points to `wide`,
    // which has exactly the size of the target.
    if (dst_h == src_h) {
        std::memcpy(out.pixels.data(), rows, out.pixels.size());
        return out;
    }
    const AxisWeights ay = triangle_weights(source.height, height);
    // One 32-bit sum per channel byte of a row, cleared for each target row and narrowed only
    // after all source rows are added.
    std::vector<std::int32_t> acc(row_bytes);
    for (std::size_t y = 0; y < dst_h; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const std::int32_t* w = ay.weights.data() + ay.offset[y];
        for (std::uint32_t k = 0; k < ay.count[y]; ++k) {
            const std::uint8_t* in = rows + (std::size_t{ay.first[y]} + k) * row_bytes;
            const std::int32_t wk = w[k];
            for (std::size_t i = 0; i < row_bytes; ++i)
                acc[i] += wk * in[i];
        }
        std::uint8_t* o = out.pixels.data() + y * row_bytes;
        for (std::size_t i = 0; i < row_bytes; ++i)
            o[i] = to_channel(acc[i]);
    }
    return out;
}

}  // namespace lirn::snip_pin
