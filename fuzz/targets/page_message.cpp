// A page's bridge message as the host reads it: nesting measured on the text first, and only a
// message within the limit parsed, copied, written and read as command arguments.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/invoke_args.hpp"
#include "framework/json_nesting.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (fw::json_nesting_depth(text) > fw::kMaxMessageNesting) {
        return 0;
    }
    const fw::Json body = fw::Json::parse(text, nullptr, false);
    if (body.is_discarded()) {
        return 0;
    }
    const fw::Json copy = body;
    (void)copy.dump(-1, ' ', true, fw::Json::error_handler_t::replace);
    if (!body.is_object()) {
        return 0;
    }
    for (const char* key : {"cmd", "label", "x", "rid", "len", "offset", "value"}) {
        (void)fw::args::string(body, "fuzz", key);
        (void)fw::args::optional_string(body, "fuzz", key);
        (void)fw::args::boolean(body, "fuzz", key);
        (void)fw::args::optional_boolean(body, "fuzz", key);
        (void)fw::args::i32(body, "fuzz", key);
        (void)fw::args::i64(body, "fuzz", key);
        (void)fw::args::u32(body, "fuzz", key);
        (void)fw::args::u64(body, "fuzz", key);
        (void)fw::args::number(body, "fuzz", key);
    }
    return 0;
}
