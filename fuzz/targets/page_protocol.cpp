// Request URLs of the page scheme as web views send them.
#include "framework/page_protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::string key = fw::request_key(url);
    (void)fw::content_type_for(key, std::span<const std::uint8_t>(data, size));
    (void)fw::origin_kind(url);
    return 0;
}
