/*
 * Tests the direct PNG decoder against libpng and against small files built by hand.
 * decode_png_direct has a two-level result: an empty optional means the file is left to the
 * general reader, while a filled one holds either the decoded image or an error. write_png and
 * samples produce realistic files for the comparison with libpng_rgba. hand_png assembles a 3 × 2
 * file chunk by chunk, so that single bytes, chunks or header fields can be made unusual while the
 * lengths and checksums stay correct.
 */
#include "snip_pin/png_direct.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lirn::snip_pin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes an 8-bit RGB or RGBA PNG through libpng with the given row filters, in small data
// chunks so that the image data spans several IDAT chunks.
Bytes write_png(std::uint32_t width, std::uint32_t height, int colour, int filters,
                const Bytes& samples) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    // libpng reports a failure by jumping back to this point, so the structures are freed here
    // before the error becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* sink = static_cast<Bytes*>(png_get_io_ptr(p));
            sink->insert(sink->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    // libpng emits an IDAT chunk whenever this buffer fills, so 64 bytes gives many small chunks
    // and the decoder has to join them.
    png_set_compression_buffer_size(png, 64);
    png_write_info(png, info);
    const std::size_t stride = width * (colour == PNG_COLOR_TYPE_RGBA ? 4 : 3);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(samples.data() + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The general reader's RGBA, the reference.
Bytes libpng_rgba(const Bytes& file) {
    png_image image;
    // The simplified libpng API expects its opaque pointer to be null before reading begins, so
    // the whole structure is cleared first.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw std::runtime_error(image.message);
    image.format = PNG_FORMAT_RGBA;
    Bytes out(std::size_t{image.width} * image.height * 4);
    // A row stride of 0 means tightly packed rows, which matches the buffer size computed above.
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    return out;
}

// Samples with edges, gradients and noise, so that every predictor has work to do.
Bytes samples(std::uint32_t width, std::uint32_t height, unsigned channels) {
    Bytes out(std::size_t{width} * height * channels);
    // The fixed seed makes the noise the same on every run, so a failure can be reproduced.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < out.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        const std::size_t pixel = i / channels;
        const auto x = static_cast<std::uint32_t>(pixel % width);
        const auto y = static_cast<std::uint32_t>(pixel / width);
        // Position and channel give a gradient that wraps at 256. The XOR then disturbs all eight
        // bits in every seventh column, making sharp edges, and only the low three bits elsewhere.
        out[i] = static_cast<std::uint8_t>((x * 9 + y * 5 + (i % channels) * 80) ^
                                           ((seed >> 16) & (x % 7 == 0 ? 0xFF : 0x07)));
    }
    return out;
}

// PNG integers are big-endian, so the highest byte goes first: 3 becomes 0, 0, 0, 3.
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
}

// The length counts only the data, while the CRC covers the four type letters and the data but not
// the length. Joining type and data in body lets one call compute it.
void put_chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, libdeflate_crc32(0, body.data(), body.size()));
}

// A 3 × 2 RGB file built by hand from filtered rows, with optional chunks before the data.
Bytes hand_png(const Bytes& rows, const std::vector<std::pair<const char*, Bytes>>& extra = {},
               std::uint8_t depth = 8) {
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    put32(header, 3);
    put32(header, 2);
    // After width and height come the bit depth, colour type 2 for RGB, then compression, filter
    // and interlace methods, all 0. Only the depth can be varied, and the row data does not change
    // with it.
    header.insert(header.end(), {depth, 2, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    for (const auto& [type, data] : extra)
        put_chunk(png, type, data);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    Bytes z(libdeflate_zlib_compress_bound(compressor, rows.size()));
    // The bound is the worst case, so the buffer is cut to the size really written. Otherwise the
    // spare bytes would end up in the IDAT chunk.
    z.resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), z.data(), z.size()));
    libdeflate_free_compressor(compressor);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

const Bytes kRows{0, 1, 2, 3, 4, 5, 6, 7, 8, 9,   // row 0: filter none
                  2, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // row 1: up, each byte one more

TEST(DecodePngDirect, MatchesTheGeneralReaderForEveryRowFilterInRgbAndRgba) {
    const struct {
        const char* name;
        int filters;
    } filters[] = {{"none", PNG_FILTER_NONE},   {"sub", PNG_FILTER_SUB},
                   {"up", PNG_FILTER_UP},       {"avg", PNG_FILTER_AVG},
                   {"paeth", PNG_FILTER_PAETH}, {"all", PNG_ALL_FILTERS}};
    for (const int colour : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA}) {
        const unsigned channels = colour == PNG_COLOR_TYPE_RGBA ? 4 : 3;
        const Bytes source = samples(37, 23, channels);
        for (const auto& filter : filters) {
            SCOPED_TRACE(std::string(filter.name) + (channels == 4 ? " RGBA" : " RGB"));
            const Bytes file = write_png(37, 23, colour, filter.filters, source);
            auto decoded = decode_png_direct(file, kMaxDecodeBytes);
            // This checks the outer level, that the file was not passed on. The next line checks
            // the inner one, that decoding worked.
            ASSERT_TRUE(decoded.has_value()) << "taken by the direct reader";
            ASSERT_TRUE(*decoded) << decoded->error();
            EXPECT_EQ((*decoded)->width, 37u);
            EXPECT_EQ((*decoded)->height, 23u);
            EXPECT_EQ((*decoded)->pixels, libpng_rgba(file));
        }
    }
}

// A file of another kind must give an empty optional and not an error, because the caller can
// still use the general reader. The last limit, 43 bytes, is one short of the 24 bytes of RGBA
// output plus the 20 bytes of filtered rows.
TEST(DecodePngDirect, LeavesOtherKindsToTheGeneralReader) {
    EXPECT_TRUE(decode_png_direct(hand_png(kRows), kMaxDecodeBytes).has_value());
    EXPECT_TRUE(decode_png_direct(hand_png(kRows, {{"gAMA", {0, 0, 0xB1, 0x8F}}}), kMaxDecodeBytes))
        << "sRGB gamma";
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, Bytes>>>> others{
        {"a colour key", {{"tRNS", {0, 1, 0, 2, 0, 3}}}},
        {"linear gamma", {{"gAMA", {0, 1, 0x86, 0xA0}}}},
    };
    for (const auto& [name, extra] : others)
        EXPECT_FALSE(decode_png_direct(hand_png(kRows, extra), kMaxDecodeBytes).has_value())
            << name;
    // The header claims 16 bits while the rows are sized for 8. The answer has to come from the
    // header, before the data could be reported as too short.
    EXPECT_FALSE(decode_png_direct(hand_png(kRows, {}, 16), kMaxDecodeBytes).has_value());
    EXPECT_FALSE(decode_png_direct(Bytes{'G', 'I', 'F', '8'}, kMaxDecodeBytes).has_value());
    // More than the limit with its working buffer: the general reader decides.
    EXPECT_FALSE(decode_png_direct(hand_png(kRows), 3 * 2 * 4 + 19).has_value());
}

TEST(DecodePngDirect, RefusesDamagedFilesOfItsKind) {
    // Damage in a file of the supported kind must come back as a filled optional holding an error,
    // so that it is not mistaken for a file to pass on.
    auto expect_error = [](const Bytes& file, const std::string& text) {
        auto decoded = decode_png_direct(file, kMaxDecodeBytes);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_FALSE(*decoded);
        EXPECT_EQ(decoded->error(), "PNG: " + text);
    };
    Bytes bad_crc = hand_png(kRows);
    // The last 16 bytes are the IDAT CRC (4) and the empty IEND chunk (12). The 20th from the end
    // is thus the first byte of the zlib checksum, and the chunk CRC must be what reports it.
    bad_crc[bad_crc.size() - 20] ^= 0x40;  // inside the IDAT data
    expect_error(bad_crc, "CRC error");

    Bytes bad_filter = kRows;
    // Each row takes 10 bytes, so index 10 is the filter byte of row 1. PNG defines filters 0 to 4
    // only.
    bad_filter[10] = 7;
    expect_error(hand_png(bad_filter), "bad filter type");
    // The rows are altered before compression, so the CRC and zlib checksum are valid and only the
    // length is wrong: 19 bytes here and 21 below, where 20 are needed.
    expect_error(hand_png(Bytes(kRows.begin(), kRows.end() - 1)), "not enough image data");
    Bytes more = kRows;
    more.push_back(0);
    expect_error(hand_png(more), "too much image data");

    const Bytes whole = hand_png(kRows);
    // An IEND chunk is 12 bytes: length, type and CRC with no data. Cutting it off leaves complete
    // image data, which must still be refused.
    expect_error(Bytes(whole.begin(), whole.end() - 12), "file truncated before IEND");
}

TEST(DecodePngDirect, UndoesTheUpFilterOfAHandWrittenFile) {
    auto decoded = decode_png_direct(hand_png(kRows), kMaxDecodeBytes);
    ASSERT_TRUE(decoded && *decoded);
    // Row 1 stores 1 for each byte and adds the byte above it, so 1 becomes 2 and 9 becomes 10.
    // Alpha 255 is inserted after each RGB triple.
    const Bytes expected{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9,  255,
                         2, 3, 4, 255, 5, 6, 7, 255, 8, 9, 10, 255};
    EXPECT_EQ((*decoded)->pixels, expected);
}

}  // namespace
}  // namespace lirn::snip_pin
