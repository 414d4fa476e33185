/*
 * Names, finishes and cleans up the temporary file of a download, and reduces a suggested name to
 * one plain component.
 */
#include "platform/download_file.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat {

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    // The first call for "/d/a.zip" in process 12 gives "/d/.a.zip.lirn-download-12-0". Staying in
    // the target's folder matters because rename cannot cross file systems.
    return target.parent_path() / ("." + target.filename().string() + ".lirn-download-" +
                                   std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

Status move_into_place(const std::filesystem::path& temporary,
                       const std::filesystem::path& target) {
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        // The text is taken before the cleanup, which may overwrite errno.
        const std::string error = std::strerror(errno);
        discard_temporary(temporary);
        return std::unexpected(error);
    }
    return {};
}

void discard_temporary(const std::filesystem::path& temporary) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
}

std::string offered_file_name(std::string_view suggested) {
    // Both separators count: "a/b\c.txt" becomes "c.txt", and "a/" becomes empty and ends as
    // "download".
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    for (const char c : suggested) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and would be
        // dropped.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            name += c;
        }
    }
    if (name.empty() || name == "." || name == "..") {
        return "download";
    }
    return name;
}

}  // namespace plat
