// The file-system scope: which paths the page operations may touch.
//
// Patterns are absolute paths whose components may hold "*" (any run within one component) and
// "?" (one character); a component "**" stands for any number of components, none included.
// Paths are checked as normalised absolute paths: "." and ".." are resolved and the symbolic links
// of the part that exists are followed, so no link or ".." leads out of the scope. A relative path
// is refused. A denied pattern wins over an allowed one.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/paths.hpp"
#include "framework/plugins/fs/beneath.hpp"
#include "framework/result.hpp"

namespace fw::fs_scope {

// Whether `path` (normalised, absolute) matches `pattern` (normalised, absolute).
bool glob_path_match(std::string_view pattern, std::string_view path);

// A scope pattern with its leading folder variable ("$DOCUMENT/…", "$HOME", …) replaced; none
// when the variable is unknown or its folder cannot be determined, or the result is not absolute.
std::optional<std::string> expand_variables(std::string_view pattern, const PathResolver& paths);

// `path` as the scope sees it: absolute, "."/".." resolved, links of the existing part followed.
// With `follow_last` false the last component itself is not followed (a link is checked, and acted
// on, as the link).
Result<std::filesystem::path> normalise(std::string_view path, bool follow_last = true);

class Scope {
  public:
    void allow(std::string pattern);
    void deny(std::string pattern);
    // Allows the folder and, with `recursive`, everything below it (else its direct entries). The
    // folder must be an absolute path other than the file-system root.
    Status allow_directory(const std::filesystem::path& folder, bool recursive);
    // Allows exactly one file, not its folder: the user chose it in a system dialog. The file
    // need not exist yet (a save dialog's answer).
    Status allow_file(const std::filesystem::path& file);

    bool is_allowed(const std::filesystem::path& normalised) const;

    // The normalised path when the scope admits it; else "forbidden path: {path}".
    Result<std::filesystem::path> check(std::string_view path, bool follow_last = true) const;
    // As check(), with the root of the pattern that admitted the path, beneath which every
    // operation on it is then opened.
    Result<Target> resolve(std::string_view path, bool follow_last = true) const;

    std::vector<std::string> allowed_patterns() const;

  private:
    static std::string prepare(std::string pattern);
    // The folder beneath which `normalised` is opened, when the scope admits it: the literal start
    // of the admitting pattern, or a chosen file's own folder.
    std::optional<std::filesystem::path> admitting_root(const std::string& normalised) const;
    mutable std::mutex mutex_;
    std::vector<std::string> allow_;
    std::vector<std::string> deny_;
    std::vector<std::string> files_;
};

}  // namespace fw::fs_scope
