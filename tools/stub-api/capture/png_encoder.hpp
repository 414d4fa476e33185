#pragma once
// A PNG of 8-bit RGB scanlines (filter byte 0 each), written for speed rather than size: the
// rows are split into bands, one thread each, each band in stored deflate blocks or, when a
// sample of rows packs to less than half, deflated at the fastest level. The bands' data follow
// one another in a single IDAT chunk, whose CRC is joined from theirs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lirn::stub_capture {

enum class Packing { kStored, kFastest };

// The file as consecutive pieces, to be written with one writev: bytes of the encoder's own
// buffers, or (stored rows) ranges of the caller's scanlines, which are thus never copied.
struct PngPiece {
    static constexpr std::size_t kScanlines = SIZE_MAX;
    std::size_t buffer;  // an index into `buffers`, or kScanlines
    std::size_t offset;
    std::size_t length;
};

struct PngPieces {
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<PngPiece> pieces;
    Packing packing = Packing::kStored;

    std::size_t size() const;
    // Every piece's bytes, in file order; `scanlines` must be the ones encoded.
    std::vector<std::span<const std::uint8_t>> spans(std::span<const std::uint8_t> scanlines) const;
};

// Whether a few rows spread over the picture deflate to less than half their size: screens of
// windows and text do, photographs don't.
Packing choose_packing(std::span<const std::uint8_t> scanlines, int width, int height);

// `scanlines` holds height × (1 + 3 × width) bytes and must outlive the answer; `threads` ≥ 1
// caps the bands.
PngPieces encode_png(std::span<const std::uint8_t> scanlines, int width, int height,
                     Packing packing, int threads);

}  // namespace lirn::stub_capture
