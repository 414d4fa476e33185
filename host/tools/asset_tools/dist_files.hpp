#pragma once
// The built front-end folder as the asset table sees it: every regular file under its site path.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lirn::tools {

struct DistFile {
    std::string key;  // "/" + the path relative to the folder, '/'-separated
    std::vector<std::uint8_t> bytes;
};

// Every regular file below `dist`, sorted by key. Symbolic links are refused: the table holds
// what the front-end build wrote, nothing from elsewhere on disk.
std::expected<std::vector<DistFile>, std::string> read_dist(const std::filesystem::path& dist);

bool is_script_key(std::string_view key);  // ".js", ".mjs"
bool is_page_key(std::string_view key);    // ".html"

}  // namespace lirn::tools
