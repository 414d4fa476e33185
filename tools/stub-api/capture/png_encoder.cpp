#include "capture/png_encoder.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "capture/bands.hpp"
#include "capture/scanlines.hpp"

namespace lirn::stub_capture {
namespace {

constexpr std::size_t kStoredBlock = 65535;
constexpr int kSampleRows = 32;
// Bands smaller than this cost more in thread start-up and chunk framing than they save.
constexpr std::size_t kMinBandBytes = 256 * 1024;

void put_u32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t crc_of(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// A whole chunk: length, type, data, CRC.
std::vector<std::uint8_t> chunk(const char* type, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(12 + data.size());
    put_u32(out.data(), static_cast<std::uint32_t>(data.size()));
    std::memcpy(out.data() + 4, type, 4);
    std::copy(data.begin(), data.end(), out.begin() + 8);
    put_u32(out.data() + 8 + data.size(), crc_of(0, std::span(out).subspan(4, 4 + data.size())));
    return out;
}

// One band's part of the IDAT chunk while it is made: its own bytes, its pieces, its CRC.
struct BandChunk {
    std::vector<std::uint8_t> bytes;
    std::vector<PngPiece> pieces;  // `buffer` is set when the band joins the file
    std::size_t data_length = 0;   // of what the band adds to the CRC
    std::uint32_t crc = 0;
    std::uint32_t adler = 1;  // of the band's scanlines
    bool failed = false;

    static constexpr std::size_t kOwn = 0;

    void add_own(std::size_t offset, std::size_t length) {
        pieces.push_back({kOwn, offset, length});
        crc = crc_of(crc, std::span(bytes).subspan(offset, length));
        data_length += length;
    }
};

// The chunk's head, in the first band: its length (to come), its type and the zlib header
// (deflate with a 32 KiB window, the fastest or no compression). The length stays out of the CRC.
void start_chunk(BandChunk& band) {
    band.bytes = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x78, 0x01};
    band.pieces.push_back({BandChunk::kOwn, 0, 4});
    band.add_own(4, 6);
}

// Stored blocks: a five-byte head of the chunk's own, then the scanlines where they lie.
void add_stored(BandChunk& band, std::span<const std::uint8_t> scanlines, std::size_t from,
                std::size_t length, bool last) {
    const std::size_t blocks = std::max<std::size_t>(1, (length + kStoredBlock - 1) / kStoredBlock);
    band.bytes.reserve(band.bytes.size() + blocks * 5 + 8);
    for (std::size_t at = 0, block = 0; block < blocks; ++block, at += kStoredBlock) {
        const std::size_t size = std::min(kStoredBlock, length - at);
        const std::size_t head = band.bytes.size();
        band.bytes.push_back(last && block + 1 == blocks ? 1 : 0);
        band.bytes.push_back(static_cast<std::uint8_t>(size));
        band.bytes.push_back(static_cast<std::uint8_t>(size >> 8));
        band.bytes.push_back(static_cast<std::uint8_t>(~size));
        band.bytes.push_back(static_cast<std::uint8_t>(~size >> 8));
        band.add_own(head, 5);
        band.pieces.push_back({PngPiece::kScanlines, from + at, size});
        band.crc = crc_of(band.crc, scanlines.subspan(from + at, size));
        band.data_length += size;
    }
}

// Raw deflate at the fastest level. A band before the last ends on a byte boundary without the
// final bit (a sync flush), so that the next band's data simply follows it.
void add_deflated(BandChunk& band, std::span<const std::uint8_t> data, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    const std::size_t start = band.bytes.size();
    band.bytes.resize(start + deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    for (;;) {
        stream.next_out = band.bytes.data() + start + stream.total_out;
        stream.avail_out = static_cast<uInt>(band.bytes.size() - start - stream.total_out);
        status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (stream.avail_out != 0 || status == Z_STREAM_END || status == Z_STREAM_ERROR) {
            break;
        }
        band.bytes.resize(band.bytes.size() * 2);  // the bound was not enough
    }
    band.bytes.resize(start + stream.total_out);
    deflateEnd(&stream);
    band.failed = last ? status != Z_STREAM_END : status != Z_OK && status != Z_BUF_ERROR;
    band.add_own(start, stream.total_out);
}

}  // namespace

std::size_t PngPieces::size() const {
    std::size_t total = 0;
    for (const auto& piece : pieces) {
        total += piece.length;
    }
    return total;
}

std::vector<std::span<const std::uint8_t>> PngPieces::spans(
    std::span<const std::uint8_t> scanlines) const {
    std::vector<std::span<const std::uint8_t>> out;
    out.reserve(pieces.size());
    for (const auto& piece : pieces) {
        const std::span<const std::uint8_t> from =
            piece.buffer == PngPiece::kScanlines ? scanlines : std::span(buffers[piece.buffer]);
        out.push_back(from.subspan(piece.offset, piece.length));
    }
    return out;
}

Packing choose_packing(std::span<const std::uint8_t> scanlines, int width, int height) {
    const std::size_t row = scanline_bytes(width);
    const int picked = std::min(height, kSampleRows);
    // The sample rows are deflated in groups side by side: a photograph's rows take a while.
    const std::vector<Band> groups = split_rows(picked, 8, 4);
    std::atomic<std::size_t> packed = 0;
    for_each_band(groups, [&](std::size_t, Band group) {
        std::vector<std::uint8_t> sample(static_cast<std::size_t>(group.rows) * row);
        for (int i = 0; i < group.rows; ++i) {
            const auto source = static_cast<std::size_t>(
                static_cast<long long>(group.first_row + i) * height / picked);
            std::memcpy(sample.data() + i * row, scanlines.data() + source * row, row);
        }
        uLongf size = compressBound(static_cast<uLong>(sample.size()));
        std::vector<std::uint8_t> out(size);
        if (compress2(out.data(), &size, sample.data(), static_cast<uLong>(sample.size()), 1) !=
            Z_OK) {
            size = sample.size();
        }
        packed += size;
    });
    return packed < static_cast<std::size_t>(picked) * row / 2 ? Packing::kFastest
                                                               : Packing::kStored;
}

PngPieces encode_png(std::span<const std::uint8_t> scanlines, int width, int height,
                     Packing packing, int threads) {
    const std::size_t row = scanline_bytes(width);
    const int min_rows = static_cast<int>(std::max<std::size_t>(1, kMinBandBytes / row));
    const std::vector<Band> bands = split_rows(height, threads, min_rows);

    std::vector<BandChunk> chunks(bands.size());
    for_each_band(bands, [&](std::size_t index, Band band) {
        const std::size_t from = band.first_row * row;
        const std::size_t length = band.rows * row;
        const bool last = index + 1 == bands.size();
        BandChunk& chunk_out = chunks[index];
        chunk_out.adler = static_cast<std::uint32_t>(
            adler32(1, scanlines.data() + from, static_cast<uInt>(length)));
        if (index == 0) {
            start_chunk(chunk_out);
        }
        if (packing == Packing::kStored) {
            add_stored(chunk_out, scanlines, from, length, last);
        } else {
            add_deflated(chunk_out, scanlines.subspan(from, length), last);
        }
    });
    if (std::ranges::any_of(chunks, &BandChunk::failed)) {
        throw std::runtime_error("deflate failed");
    }

    // The zlib stream ends with the Adler-32 of all scanlines.
    uLong adler = chunks[0].adler;
    for (std::size_t i = 1; i < bands.size(); ++i) {
        adler = adler32_combine(adler, chunks[i].adler, static_cast<z_off_t>(bands[i].rows * row));
    }
    BandChunk& tail = chunks.back();
    tail.bytes.resize(tail.bytes.size() + 4);
    put_u32(tail.bytes.data() + tail.bytes.size() - 4, static_cast<std::uint32_t>(adler));
    tail.add_own(tail.bytes.size() - 4, 4);

    // One IDAT chunk for all bands (a reader can then inflate it where it lies): its length and
    // CRC joined from the bands'.
    uLong crc = chunks[0].crc;
    std::size_t crc_length = chunks[0].data_length;
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        crc = crc32_combine(crc, chunks[i].crc, static_cast<z_off_t>(chunks[i].data_length));
        crc_length += chunks[i].data_length;
    }
    put_u32(chunks[0].bytes.data(), static_cast<std::uint32_t>(crc_length - 4));  // less the type
    tail.bytes.resize(tail.bytes.size() + 4);
    put_u32(tail.bytes.data() + tail.bytes.size() - 4, static_cast<std::uint32_t>(crc));
    tail.pieces.push_back({BandChunk::kOwn, tail.bytes.size() - 4, 4});

    PngPieces png;
    png.packing = packing;
    std::array<std::uint8_t, 13> header{};
    put_u32(header.data(), static_cast<std::uint32_t>(width));
    put_u32(header.data() + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    std::vector<std::uint8_t> head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto ihdr = chunk("IHDR", header);
    head.insert(head.end(), ihdr.begin(), ihdr.end());
    png.pieces.push_back({0, 0, head.size()});
    png.buffers.push_back(std::move(head));
    for (BandChunk& band : chunks) {
        const std::size_t buffer = png.buffers.size();
        for (PngPiece piece : band.pieces) {
            if (piece.buffer == BandChunk::kOwn) {
                piece.buffer = buffer;
            }
            png.pieces.push_back(piece);
        }
        png.buffers.push_back(std::move(band.bytes));
    }
    const auto iend = chunk("IEND", {});
    png.pieces.push_back({png.buffers.size(), 0, iend.size()});
    png.buffers.push_back(iend);
    return png;
}

}  // namespace lirn::stub_capture
