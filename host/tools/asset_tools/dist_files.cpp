#include "asset_tools/dist_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace lirn::tools {

std::expected<std::vector<DistFile>, std::string> read_dist(const std::filesystem::path& dist) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dist, ec)) {
        return std::unexpected("front-end build folder not found: " + dist.string());
    }
    std::vector<DistFile> files;
    for (fs::recursive_directory_iterator it(dist, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        if (entry.is_symlink(ec)) {
            return std::unexpected("symbolic link in the front-end build: " +
                                   entry.path().string());
        }
        if (!entry.is_regular_file(ec)) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in) {
            return std::unexpected("cannot read " + entry.path().string());
        }
        DistFile file;
        file.key = "/" + entry.path().lexically_relative(dist).generic_string();
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::unexpected("cannot read " + entry.path().string());
        }
        files.push_back(std::move(file));
    }
    if (ec) {
        return std::unexpected("cannot list " + dist.string() + ": " + ec.message());
    }
    std::ranges::sort(files, {}, &DistFile::key);
    return files;
}

bool is_script_key(std::string_view key) {
    return key.ends_with(".js") || key.ends_with(".mjs");
}

bool is_page_key(std::string_view key) {
    return key.ends_with(".html");
}

}  // namespace lirn::tools
