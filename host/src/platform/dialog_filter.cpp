/*
 * Decides whether a dialog filter shows a path, by the name alone first and by file permissions
 * second. The file system is asked only when no extension matches and the filter accepts
 * executables.
 */
#include <algorithm>
#include <cctype>

#include "platform/dialogs.hpp"

namespace plat {
namespace {

bool ends_with_extension(const std::string& name, const std::string& extension) {
    // With "png", "a.png" passes (5 > 4, dot at index 1), while a bare ".png" does not (4 <= 4).
    // The length test also keeps the index from wrapping below zero.
    if (name.size() <= extension.size() + 1 || name[name.size() - extension.size() - 1] != '.')
        return false;
    return std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                      [](char a, char b) {
                          // tolower is undefined for negative values, which a plain char above
                          // 0x7f can have.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A path whose status cannot be read counts as not executable instead of throwing.
    if (ec || !std::filesystem::is_regular_file(status))
        return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
           perms::none;
}

}  // namespace

bool filter_admits(const FileFilter& filter, const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    for (const auto& extension : filter.extensions) {
        if (extension == "*" || extension.empty() || ends_with_extension(name, extension))
            return true;
    }
    return filter.executable && is_executable_file(path);
}

}  // namespace plat
