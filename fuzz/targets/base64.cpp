// Base64 texts as pages send them (images, file data): strict decoding of any text, and any bytes
// coming back unchanged through encoding and decoding.
#include "text/base64.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lirn::text::decode_base64_strict(text);
    const auto encoded = lirn::text::encode_base64(std::span<const std::uint8_t>(data, size));
    const auto decoded = lirn::text::decode_base64_strict(encoded);
    if (!decoded || decoded->size() != size ||
        !std::equal(decoded->begin(), decoded->end(), data)) {
        std::abort();
    }
    return 0;
}
