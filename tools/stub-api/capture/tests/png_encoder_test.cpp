/*
 * Checks the PNG encoder by a round trip: synthetic scanlines are encoded, the resulting pieces
 * are joined into one file, and a small decoder built on zlib reads it back for comparison with
 * the input. The decoder's checks are non-fatal expectations, so a broken file is reported and
 * decoding goes on. The same picture generator feeds the test of how a packing is chosen.
 */
#include "capture/png_encoder.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "capture/scanlines.hpp"

namespace lirn::stub_capture {
namespace {

// Reads a big-endian number. The first byte is widened before its shift because 0x80 << 24 does
// not fit in an int; the caller must make sure that four bytes are there.
std::uint32_t u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

struct Decoded {
    int width = 0;
    int height = 0;
    int idat_chunks = 0;
    std::vector<std::uint8_t> scanlines;
};

// A strict reader of what the encoder writes: every chunk's CRC is checked, the IDAT data are
// joined and inflated as one zlib stream (which checks the Adler-32), nothing may follow.
Decoded decode(const std::vector<std::uint8_t>& file) {
    Decoded out;
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
    std::vector<std::uint8_t> stream;
    std::size_t at = 8;
    std::string last;
    // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data,
    // as in IEND.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = u32(file, at);
        const std::string type(file.begin() + static_cast<long>(at) + 4,
                               file.begin() + static_cast<long>(at) + 8);
        // The CRC covers the type and the data but not the length field, hence the start at +4 and
        // the length + 4.
        EXPECT_EQ(crc32(0, file.data() + at + 4, length + 4), u32(file, at + 8 + length)) << type;
        if (type == "IHDR") {
            out.width = static_cast<int>(u32(file, at + 8));
            out.height = static_cast<int>(u32(file, at + 12));
            // Bit depth 8 and colour type 2, which is RGB without alpha or palette.
            EXPECT_EQ(file[at + 16], 8);
            EXPECT_EQ(file[at + 17], 2);
        } else if (type == "IDAT") {
            ++out.idat_chunks;
            stream.insert(stream.end(), file.begin() + static_cast<long>(at) + 8,
                          file.begin() + static_cast<long>(at + 8 + length));
        }
        last = type;
        at += 12 + length;
    }
    EXPECT_EQ(last, "IEND");
    EXPECT_EQ(at, file.size());
    // The spare byte lets a stream that inflates to one byte too many show up as a wrong size; a
    // longer one makes uncompress fail.
    out.scanlines.resize(scanline_bytes(out.width) * static_cast<std::size_t>(out.height) + 1);
    uLongf size = out.scanlines.size();
    EXPECT_EQ(uncompress(out.scanlines.data(), &size, stream.data(), stream.size()), Z_OK);
    out.scanlines.resize(size);
    return out;
}

std::vector<std::uint8_t> joined(const PngPieces& png, const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> file;
    for (const auto& piece : png.spans(rows)) {
        file.insert(file.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(file.size(), png.size());
    return file;
}

// Scanlines of a screen-like picture (flat panels) or of noise, which no deflate can pack.
std::vector<std::uint8_t> picture(int width, int height, bool noise) {
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> rows(scanline_bytes(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rows.data() + y * scanline_bytes(width);
        row[0] = 0;
        for (int i = 1; i < static_cast<int>(scanline_bytes(width)); ++i) {
            // Flat panels are 40 pixels wide and 30 rows high. At y = 0, byte 1 gives 0 and so 40
            // + 1 = 41, while byte 120 gives 40 / 40 = 1 and so 235.
            row[i] =
                noise ? static_cast<std::uint8_t>(random())
                      : static_cast<std::uint8_t>(((i / 3) / 40 + y / 30) % 2 ? 235 : 40 + i % 3);
        }
    }
    return rows;
}

TEST(PngEncoder, ScreenLikePicturesAreDeflatedAndPhotographLikeOnesStored) {
    EXPECT_EQ(choose_packing(picture(640, 200, false), 640, 200), Packing::kFastest);
    EXPECT_EQ(choose_packing(picture(640, 200, true), 640, 200), Packing::kStored);
}

TEST(PngEncoder, EveryPackingAndBandCountDecodesToTheSameRowsInOneChunk) {
    struct Case {
        int width;
        int height;
        bool noise;
        Packing packing;
        int threads;
    };
    // 1001 × 3 + 1 bytes a row: bands of at least 88 rows. Stored bands span several
    // 65,535-byte blocks.
    const std::vector<Case> cases = {
        {1, 1, false, Packing::kStored, 4},       {1, 1, false, Packing::kFastest, 4},
        {1001, 400, true, Packing::kStored, 1},   {1001, 400, true, Packing::kStored, 4},
        {1001, 400, false, Packing::kFastest, 4}, {1001, 400, true, Packing::kFastest, 3},
        {1001, 100, false, Packing::kFastest, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " threads " +
                     std::to_string(c.threads));
        const auto rows = picture(c.width, c.height, c.noise);
        // The thread count may exceed what the picture can be split into: 1 row for 4 threads, or
        // 100 rows for 8.
        const PngPieces png = encode_png(rows, c.width, c.height, c.packing, c.threads);
        const Decoded decoded = decode(joined(png, rows));
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.idat_chunks, 1);
        EXPECT_EQ(decoded.scanlines, rows);
        // Noise does not shrink, and the 4 bytes of a 1x1 picture are outweighed by the file's
        // fixed parts. A flat 1001x400 picture has 1,201,600 bytes of rows, so its file must stay
        // below 300,400.
        if (c.packing == Packing::kFastest && !c.noise && c.height > 1) {
            EXPECT_LT(png.size(), rows.size() / 4);
        }
    }
}

}  // namespace
}  // namespace lirn::stub_capture
