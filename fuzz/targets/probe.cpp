// The companion's answers as the probe reads them: any bytes from the socket.
#include "api_process/probe.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (const auto answer = lirn::api_process::parse_probe_response(raw)) {
        (void)lirn::api_process::parse_api_version(answer->body);
    }
    (void)lirn::api_process::parse_api_version(raw);
    return 0;
}
