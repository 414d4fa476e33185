#include "asset_tools/brotli_encode.hpp"

#include <brotli/encode.h>

namespace lirn::tools {

std::expected<std::vector<std::uint8_t>, std::string> brotli_encode(
    std::span<const std::uint8_t> bytes, bool text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t out_size = out.size();
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                              text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, bytes.size(),
                              bytes.data(), &out_size, out.data()) != BROTLI_TRUE) {
        return std::unexpected("Brotli compression failed");
    }
    out.resize(out_size);
    return out;
}

}  // namespace lirn::tools
