// The kernel's socket tables and descriptor links as the port clearing reads them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api_process/port_listeners.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lirn::api_process::parse_listening_sockets(text, 8765);
    (void)lirn::api_process::parse_socket_link(text);
    return 0;
}
