// Shortcut texts as pages register them ("CommandOrControl+Shift+A").
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/plugins/global_shortcut/shortcut_parse.hpp"

// The view carries the exact input length, since the bytes may hold NULs and have no terminator of
// their own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fw::shortcuts::parse_shortcut(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
