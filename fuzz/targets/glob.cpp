// The file-system scope's path globs: a pattern and a path, split at the first NUL byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/plugins/fs/fs_scope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view pattern = input.substr(0, cut);
    const std::string_view path = cut == std::string_view::npos ? input : input.substr(cut + 1);
    (void)fw::fs_scope::glob_path_match(pattern, path);
    return 0;
}
