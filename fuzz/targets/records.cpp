// The snip commands' argument records (object or array form) read from any JSON a page sends.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "snip_overlay/overlay_args.hpp"
#include "snip_pin/pin_args.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    auto copy = value;
    (void)lirn::snip_pin::read_snip_pin_show_args(value);
    (void)lirn::snip_overlay::read_snip_overlay_start_args(copy);
    (void)lirn::snip_overlay::strip_data_url_prefix(text);
    return 0;
}
