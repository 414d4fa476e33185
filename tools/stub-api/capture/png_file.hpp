#pragma once
// Writing the encoded pieces to a file in one go; nothing is left behind on failure.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lirn::stub_capture {

// Writes `pieces` to `path` (created with mode 0600, never through a link) and cuts the file to
// their length. An existing file is overwritten in place rather than truncated first: its pages
// are reused, which is several times quicker for a screen-sized file than fresh ones.
std::expected<void, std::string> write_png_file(
    const std::filesystem::path& path, const std::vector<std::span<const std::uint8_t>>& pieces);

}  // namespace lirn::stub_capture
