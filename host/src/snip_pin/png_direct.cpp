/*
 * Decodes 8-bit, non-interlaced RGB and RGBA PNG data into RGBA pixels with libdeflate. The answer
 * has three forms: nullopt leaves the file to the general reader, an error says that it is damaged
 * or memory ran out, and a value holds the picture. The header and the memory limit are judged
 * first, then the chunks are walked to find the compressed rows. These are inflated in one call
 * and unfiltered from top to bottom, because a row can depend on the one above it.
 */
#include "snip_pin/png_direct.hpp"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "snip_pin/frame_pool.hpp"

namespace lirn::snip_pin {
namespace {

using Outcome = std::optional<std::expected<RgbaImage, std::string>>;

// PNG stores its numbers with the highest byte first: 00 00 01 2C gives 300. Each byte is widened
// to unsigned before the shift, so a first byte of 0x80 or more does not reach a sign bit.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The optional is filled, with an error inside. That makes it final, unlike nullopt, which hands
// the file on.
Outcome damaged(std::string_view what) {
    return std::expected<RgbaImage, std::string>(std::unexpect, "PNG: " + std::string(what));
}

// sRGB's gamma as the gAMA chunk writes it; the general reader leaves such samples unchanged.
constexpr std::uint32_t kSrgbGamma = 45455;

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned channels = 0;  // 3 (RGB) or 4 (RGBA)
};

#if !defined(__SSE2__)
// Paeth predictor of the filter type 4.
inline std::uint8_t paeth(int a, int b, int c) {
    // These are the distances of a + b - c from a, b and c. For a = 10, b = 20, c = 12 they are 8,
    // 2 and 6, so b is chosen. Ties go to a first, then to b, and the order is part of the format.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}
#endif

#if defined(__SSE2__)
// The predictors that depend on the pixel to the left run one pixel at a time with the three or
// four samples side by side in 16-bit lanes.
template <unsigned Bpp>
inline __m128i load_pixel(const std::uint8_t* p) {
    std::uint32_t v = 0;
    // Copies exactly Bpp bytes, so the last RGB pixel of a row is not read past its end; the
    // fourth lane is then zero.
    std::memcpy(&v, p, Bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <unsigned Bpp>
inline void store_pixel(std::uint8_t* p, __m128i v) {
    const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    // For RGB the fourth byte must stay untouched, as it is the next pixel's first sample and
    // still filtered.
    std::memcpy(p, &packed, Bpp);
}

inline __m128i abs16(__m128i v) {
    // SSE2 has no 16-bit absolute value, so the larger of v and -v is taken. The differences
    // passed in stay within -510 to 510, so the negation cannot overflow.
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Each lane of the mask must be all ones or all zeros, as the comparisons produce, or the two
// inputs would mix.
inline __m128i choose(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <unsigned Bpp>
void unfilter_by_pixel(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prior,
                       std::size_t length) {
    const __m128i low_byte = _mm_set1_epi16(0xFF);
    // The pixels to the left of the first one, in this row and the row above, count as zero.
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += Bpp) {
        const __m128i d = load_pixel<Bpp>(row + i);
        __m128i predicted;
        if (type == 1) {
            predicted = a;
        } else if (type == 3) {
            // The sum can reach 510, which a 16-bit lane holds, so the average rounds down without
            // losing the carry.
            predicted = _mm_srli_epi16(_mm_add_epi16(a, load_pixel<Bpp>(prior + i)), 1);
        } else {
            const __m128i b = load_pixel<Bpp>(prior + i);
            __m128i pa = _mm_sub_epi16(b, c);
            __m128i pb = _mm_sub_epi16(a, c);
            // Must be formed before pa and pb lose their signs: (b - c) + (a - c) is a + b - 2c,
            // which the absolute values would no longer give.
            __m128i pc = abs16(_mm_add_epi16(pa, pb));
            pa = abs16(pa);
            pb = abs16(pb);
            const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
            // Testing pa first and pb second keeps the tie order a, b, c that the filter demands.
            predicted = choose(_mm_cmpeq_epi16(smallest, pa), a,
                               choose(_mm_cmpeq_epi16(smallest, pb), b, c));
            c = b;
        }
        // Samples wrap at 256: 200 + 100 becomes 44. Without the mask the packing in store_pixel
        // would clamp 300 to 255, and the error would spread to the pixels on the right.
        a = _mm_and_si128(_mm_add_epi16(d, predicted), low_byte);
        store_pixel<Bpp>(row + i, a);
    }
}
#endif

// Undoes one row's filter in place; `prior` is the unfiltered row above (zeros for the first).
bool unfilter_row(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prior,
                  std::size_t length, unsigned bpp) {
    if (type > 4)
        return false;
    if (type == 0)
        return true;
    // This filter looks only at the row above, so no pixel waits for its left neighbour and both
    // builds share the plain loop.
    if (type == 2) {
        for (std::size_t i = 0; i < length; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
        return true;
    }
#if defined(__SSE2__)
    if (bpp == 4)
        unfilter_by_pixel<4>(type, row, prior, length);
    else
        unfilter_by_pixel<3>(type, row, prior, length);
#else
    for (std::size_t i = 0; i < length; ++i) {
        // The row is rewritten in place from left to right, so the byte bpp places back is already
        // unfiltered, as the filters require.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior[i];
        const int c = i >= bpp ? prior[i - bpp] : 0;
        const int predicted = type == 1 ? a : type == 3 ? (a + b) >> 1 : paeth(a, b, c);
        row[i] = static_cast<std::uint8_t>(row[i] + predicted);
    }
#endif
    return true;
}

// Lets the unique_ptr below free the decompressor on each early return.
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::optional<std::expected<RgbaImage, std::string>> decode_png_direct(
    std::span<const std::uint8_t> bytes, std::uint64_t max_bytes, const PictureUse& use) {
    // Signature, then IHDR first: its fields decide whether this reader applies.
    if (bytes.size() < 8 + 8 + 13 + 4 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0 ||
        be32(bytes.data() + 8) != 13)
        return std::nullopt;
    const std::uint8_t* ihdr = bytes.data() + 16;
    Layout layout{be32(ihdr), be32(ihdr + 4), 0};
    const std::uint8_t depth = ihdr[8];
    const std::uint8_t colour = ihdr[9];
    // Accepts depth 8 with colour type 2 (RGB) or 6 (RGBA), the standard compression and filter
    // methods and no interlacing. Interlaced files store several smaller passes, which the row
    // loop below does not follow.
    if (depth != 8 || (colour != 2 && colour != 6) || ihdr[10] != 0 || ihdr[11] != 0 ||
        ihdr[12] != 0 || layout.width == 0 || layout.height == 0 || layout.width > 0x7FFFFFFF ||
        layout.height > 0x7FFFFFFF)
        return std::nullopt;
    layout.channels = colour == 6 ? 4 : 3;

    const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
    const std::uint64_t stride = std::uint64_t{layout.width} * layout.channels;
    // Each row is preceded by one byte naming its filter. A 3 by 2 RGB picture has a stride of 9,
    // 20 raw bytes and 24 bytes of RGBA output.
    const std::uint64_t raw_size = (stride + 1) * layout.height;
    // The inflated rows go once the pixels are out of them.
    if (picture_peak_bytes(layout.width, layout.height, pixels * 4 + raw_size, use) > max_bytes)
        return std::nullopt;

    // Walk the chunks: gather the image data, check every critical chunk's CRC, and leave files
    // with a colour key or a non-sRGB gamma to the general reader. Image data in one chunk is
    // inflated where it lies.
    std::vector<std::uint8_t> gathered;
    std::span<const std::uint8_t> zdata;
    std::size_t idat_chunks = 0;
    std::size_t at = 8;
    bool ended = false;
    while (!ended) {
        // A chunk takes 12 bytes besides its data: length, type and CRC. As each one is checked to
        // fit before `at` moves past it, the subtraction does not go below zero.
        if (bytes.size() - at < 12)
            return damaged("file truncated before IEND");
        const std::uint32_t length = be32(bytes.data() + at);
        if (length > 0x7FFFFFFF || bytes.size() - at - 12 < length)
            return damaged("chunk extends past the end of the file");
        const std::uint8_t* type = bytes.data() + at + 4;
        const std::uint8_t* data = type + 4;
        // Bit 5 of the first type letter, its lower-case bit, marks a chunk as optional. Unknown
        // optional chunks are skipped.
        const bool critical = (type[0] & 0x20) == 0;
        if (critical) {
            // The CRC covers the four type letters and the data, but not the length field.
            const std::uint32_t crc = libdeflate_crc32(0, type, std::size_t{length} + 4);
            if (crc != be32(data + length))
                return damaged("CRC error");
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            // The first chunk is copied only when a second one turns up; from then on each chunk
            // is appended.
            if (++idat_chunks == 2)
                gathered.assign(zdata.begin(), zdata.end());
            if (idat_chunks == 1)
                zdata = {data, length};
            else
                gathered.insert(gathered.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            return std::nullopt;
        } else if (std::memcmp(type, "gAMA", 4) == 0) {
            if (length != 4 || be32(data) != kSrgbGamma)
                return std::nullopt;
        } else if (critical && std::memcmp(type, "IHDR", 4) != 0 &&
                   std::memcmp(type, "PLTE", 4) != 0) {
            return damaged("unknown critical chunk");
        }
        at += std::size_t{length} + 12;
    }
    if (idat_chunks > 1)
        zdata = gathered;
    if (zdata.empty())
        return damaged("no image data");

    std::vector<std::uint8_t> raw;
    RgbaImage out;
    try {
        raw = fresh_buffer(raw_size);
        out.pixels = frame_pool().take(pixels * 4);
    } catch (const std::bad_alloc&) {
        return std::expected<RgbaImage, std::string>(std::unexpect,
                                                     "not enough memory for the picture");
    }
    out.width = layout.width;
    out.height = layout.height;

    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater)
        return std::expected<RgbaImage, std::string>(std::unexpect,
                                                     "not enough memory for the picture");
    std::size_t produced = 0;
    // Passing &produced makes a stream that ends early succeed with a smaller count, which the
    // comparison below catches. Output beyond the expected size is reported as insufficient space.
    const auto result = libdeflate_zlib_decompress(inflater.get(), zdata.data(), zdata.size(),
                                                   raw.data(), raw.size(), &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        return damaged("too much image data");
    if (result != LIBDEFLATE_SUCCESS)
        return damaged("damaged image data");
    if (produced != raw.size())
        return damaged("not enough image data");

    // Stands in for the row above the first one, which the filters treat as all zeros.
    const std::vector<std::uint8_t> zero_row(stride, 0);
    const std::uint8_t* prior = zero_row.data();
    std::uint8_t* target = out.pixels.data();
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        std::uint8_t* line = raw.data() + y * (stride + 1);
        std::uint8_t* row = line + 1;
        if (!unfilter_row(line[0], row, prior, stride, layout.channels))
            return damaged("bad filter type");
        if (layout.channels == 4) {
            std::memcpy(target, row, stride);
            target += stride;
        } else {
            // Four bytes read for three: R, G, B and the next pixel's R, which opaque alpha
            // replaces (the row's last pixel, with nothing after it, goes byte by byte).
            std::uint32_t x = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // Stops one pixel early, so a width of 3 takes two steps here and leaves one to
                // the loop below. Bytes 10 20 30 40 (hex) load as 0x40302010 and are stored as 10
                // 20 30 FF. On a big-endian machine the loop below does the whole row.
                for (; x + 1 < layout.width; ++x, target += 4) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, row + std::size_t{x} * 3, 4);
                    pixel |= 0xFF000000u;
                    std::memcpy(target, &pixel, 4);
                }
            }
            for (; x < layout.width; ++x, target += 4) {
                target[0] = row[x * 3];
                target[1] = row[x * 3 + 1];
                target[2] = row[x * 3 + 2];
                target[3] = 255;
            }
        }
        // Points into `raw`, past the filter byte. The row stays there unfiltered, so the next one
        // can use it without a copy.
        prior = row;
    }
    return std::expected<RgbaImage, std::string>(std::move(out));
}

}  // namespace lirn::snip_pin
