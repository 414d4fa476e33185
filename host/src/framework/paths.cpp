/*
 * Finds the well-known folders of a Linux desktop session and manipulates path strings.
 * PathResolver::resolve picks a rule per folder: most go through environment variables with a
 * default below HOME, media and document folders go through user_dir and parse_user_dirs, and the
 * program's own folder comes from /proc. Lookup failures travel back as error results. The
 * functions in `paths` work on text alone, without touching the file system, and join and resolve
 * both finish with normalize.
 */
#include "framework/paths.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fw {
namespace {

constexpr std::pair<std::string_view, BaseDirectory> kNames[] = {
    {"Audio", BaseDirectory::Audio},
    {"Cache", BaseDirectory::Cache},
    {"Config", BaseDirectory::Config},
    {"Data", BaseDirectory::Data},
    {"LocalData", BaseDirectory::LocalData},
    {"Document", BaseDirectory::Document},
    {"Download", BaseDirectory::Download},
    {"Picture", BaseDirectory::Picture},
    {"Public", BaseDirectory::Public},
    {"Video", BaseDirectory::Video},
    {"Resource", BaseDirectory::Resource},
    {"Temp", BaseDirectory::Temp},
    {"AppConfig", BaseDirectory::AppConfig},
    {"AppData", BaseDirectory::AppData},
    {"AppLocalData", BaseDirectory::AppLocalData},
    {"AppCache", BaseDirectory::AppCache},
    {"AppLog", BaseDirectory::AppLog},
    {"Desktop", BaseDirectory::Desktop},
    {"Executable", BaseDirectory::Executable},
    {"Font", BaseDirectory::Font},
    {"Home", BaseDirectory::Home},
    {"Runtime", BaseDirectory::Runtime},
    {"Template", BaseDirectory::Template},
};

// Keeps empty parts: "/a//b" gives "", "a", "", "b", and an empty path gives one empty part. The
// parts are views, so the text behind `path` must outlive them.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Using <= lets a trailing '/' produce a last empty part; after that `start` is size + 1 and
    // the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

std::optional<BaseDirectory> parse_base_directory(const Json& value) {
    if (value.is_string()) {
        const auto name = value.get<std::string>();
        // Names are compared exactly, including case, so "audio" is not found.
        for (auto [n, d] : kNames) {
            if (n == name) {
                return d;
            }
        }
        return std::nullopt;
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        auto n = value.get<std::int64_t>();
        // The cast is only done inside 1..Template. A folder numbered after Template would be
        // refused here until this bound is moved, even if its name is in kNames.
        if (n >= 1 && n <= static_cast<std::int64_t>(BaseDirectory::Template)) {
            return static_cast<BaseDirectory>(n);
        }
    }
    return std::nullopt;
}

// Returns the first usable entry for the key; a malformed line is skipped and the search goes on.
// With key "MUSIC" and home "/home/u", the line XDG_MUSIC_DIR="$HOME/Tunes" gives "/home/u/Tunes".
std::optional<std::string> parse_user_dirs(std::string_view text, std::string_view key,
                                           std::string_view home) {
    const std::string wanted = "XDG_" + std::string(key) + "_DIR";
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = line;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) {
            l.remove_prefix(1);
        }
        if (l.empty() || l.front() == '#' || !l.starts_with(wanted)) {
            continue;
        }
        l.remove_prefix(wanted.size());
        // Requiring '=' directly after the name rejects longer names that merely begin with the
        // wanted one.
        if (l.empty() || l.front() != '=') {
            continue;
        }
        l.remove_prefix(1);
        if (l.size() < 2 || l.front() != '"') {
            continue;
        }
        // The search starts at 1 to pass the opening quote. Text after the closing quote is
        // ignored.
        auto close = l.find('"', 1);
        if (close == std::string_view::npos) {
            continue;
        }
        std::string_view value = l.substr(1, close - 1);
        std::string out;
        if (value.starts_with("$HOME")) {
            out = std::string(home) + std::string(value.substr(5));
        } else if (value.starts_with("/")) {
            out = std::string(value);
        } else {
            continue;  // relative paths are not allowed by the format
        }
        return out;
    }
    return std::nullopt;
}

PathResolver::PathResolver(std::string identifier, Getenv getenv)
    : identifier_(std::move(identifier)), getenv_(std::move(getenv)) {}

// An injected getenv_ replaces the process environment completely, and its answer is returned
// unchanged. Without one, a variable set to an empty string counts as unset.
std::optional<std::string> PathResolver::env(std::string_view name) const {
    if (getenv_) {
        return getenv_(name);
    }
    // std::getenv needs a terminated string, which a string_view does not promise, hence the
    // temporary copy.
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

// HOME is required even if the file holds an absolute path. A missing file or a missing entry is
// no error: the result is then the fallback name below HOME.
Result<std::filesystem::path> PathResolver::user_dir(std::string_view key,
                                                     std::string_view fallback) const {
    auto home = env("HOME");
    if (!home) {
        return std::unexpected(std::string("the home folder is unknown (HOME is not set)"));
    }
    std::filesystem::path config = env("XDG_CONFIG_HOME").value_or(*home + "/.config");
    std::ifstream in(config / "user-dirs.dirs");
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        if (auto v = parse_user_dirs(text.str(), key, *home)) {
            return std::filesystem::path(*v);
        }
    }
    return std::filesystem::path(*home) / std::string(fallback);
}

Result<std::filesystem::path> PathResolver::resolve(BaseDirectory dir) const {
    auto home = env("HOME");
    auto xdg = [&](std::string_view var, std::string_view rel) -> Result<std::filesystem::path> {
        // A relative value is treated as if the variable were unset. HOME matters only after this
        // test, so an absolute variable works without it.
        if (auto v = env(var); v && v->starts_with('/')) {
            return std::filesystem::path(*v);
        }
        if (!home) {
            return std::unexpected(std::string("the home folder is unknown (HOME is not set)"));
        }
        return std::filesystem::path(*home) / std::string(rel);
    };
    auto with_id = [&](Result<std::filesystem::path> base) -> Result<std::filesystem::path> {
        if (!base) {
            return base;
        }
        // identifier_ has to be a relative path, because operator/ drops the left side when the
        // right side is absolute.
        return *base / identifier_;
    };
    switch (dir) {
        case BaseDirectory::Home:
            if (!home) {
                return std::unexpected(std::string("the home folder is unknown (HOME is not set)"));
            }
            return std::filesystem::path(*home);
        case BaseDirectory::Audio:
            return user_dir("MUSIC", "Music");
        case BaseDirectory::Document:
            return user_dir("DOCUMENTS", "Documents");
        case BaseDirectory::Download:
            return user_dir("DOWNLOAD", "Downloads");
        case BaseDirectory::Picture:
            return user_dir("PICTURES", "Pictures");
        case BaseDirectory::Public:
            return user_dir("PUBLICSHARE", "Public");
        case BaseDirectory::Video:
            return user_dir("VIDEOS", "Videos");
        case BaseDirectory::Desktop:
            return user_dir("DESKTOP", "Desktop");
        case BaseDirectory::Template:
            return user_dir("TEMPLATES", "Templates");
        case BaseDirectory::Cache:
            return xdg("XDG_CACHE_HOME", ".cache");
        case BaseDirectory::Config:
            return xdg("XDG_CONFIG_HOME", ".config");
        case BaseDirectory::Data:
        case BaseDirectory::LocalData:
            return xdg("XDG_DATA_HOME", ".local/share");
        case BaseDirectory::Font: {
            auto base = xdg("XDG_DATA_HOME", ".local/share");
            if (!base) {
                return base;
            }
            return *base / "fonts";
        }
        case BaseDirectory::Runtime:
            if (auto v = env("XDG_RUNTIME_DIR")) {
                return std::filesystem::path(*v);
            }
            // Unlike the other variables, this one has no default, so the caller gets an error.
            return std::unexpected(std::string("XDG_RUNTIME_DIR is not set"));
        case BaseDirectory::Temp:
            return std::filesystem::path(env("TMPDIR").value_or("/tmp"));
        case BaseDirectory::AppConfig:
            return with_id(xdg("XDG_CONFIG_HOME", ".config"));
        case BaseDirectory::AppData:
        case BaseDirectory::AppLocalData:
            return with_id(xdg("XDG_DATA_HOME", ".local/share"));
        case BaseDirectory::AppCache:
            return with_id(xdg("XDG_CACHE_HOME", ".cache"));
        case BaseDirectory::AppLog: {
            // The logs sit below the application's own data folder: identifier "demo" gives
            // "/home/u/.local/share/demo/logs" when XDG_DATA_HOME is unset and HOME is "/home/u".
            auto base = with_id(xdg("XDG_DATA_HOME", ".local/share"));
            if (!base) {
                return base;
            }
            return *base / "logs";
        }
        case BaseDirectory::Executable:
        case BaseDirectory::Resource: {
            std::error_code ec;
            // /proc/self/exe links to the running binary, so the result does not depend on the
            // working directory. The error_code overload reports failure without throwing.
            auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
            if (ec) {
                return std::unexpected("cannot read the executable's path: " + ec.message());
            }
            return exe.parent_path();
        }
    }
    // Reached only by a value that matches no case, such as a number cast to the enum.
    return std::unexpected(std::string("unknown folder"));
}

namespace paths {

bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// Resolves "." and ".." by text, so symbolic links are not considered. A trailing '/' is kept:
// "/a/../../b/" gives "/b/", while "a/.." gives ".".
std::string normalize(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    const bool absolute = is_absolute(path);
    const bool trailing = path.back() == '/';
    std::vector<std::string_view> out;
    for (auto part : split(path)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." cancels the part before it, unless that is itself a kept "..". With nothing
            // to cancel, it is dropped at the root but kept in a relative path, so "../../a" stays
            // as it is.
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
            } else if (!absolute) {
                out.push_back(part);
            }
            continue;
        }
        out.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += out[i];
    }
    if (result.empty()) {
        result = absolute ? "/" : ".";
    } else if (trailing && result != "/") {
        result += '/';
    }
    return result;
}

// An absolute part does not restart the path, in contrast to resolve: "/a" and "/b" give "/a/b".
std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& p : parts) {
        if (p.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += p;
    }
    return joined.empty() ? "." : normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    // Walks from the last part back and stops at the first absolute one, so earlier parts have no
    // effect: "/x", "/b", "c" gives "/b/c".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->empty()) {
            continue;
        }
        resolved = resolved.empty() ? *it : *it + "/" + resolved;
        if (is_absolute(*it)) {
            break;
        }
    }
    if (!is_absolute(resolved)) {
        // The result is absolute only if `cwd` is. With cwd "/w", the parts "a" and ".." become
        // "/w/a/.." and then "/w"; no usable parts give `cwd` itself, normalized.
        resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
    }
    std::string n = normalize(resolved);
    // normalize keeps a trailing '/', which is removed here except for the root.
    if (n.size() > 1 && n.back() == '/') {
        n.pop_back();
    }
    return n;
}

std::string dirname(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    std::size_t end = path.size();
    // Trailing slashes do not count as a last part, so "/a/b//" gives "/a". Stopping at 1 keeps
    // the root as "/".
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    auto slash = path.substr(0, end).rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    // Skips a run of slashes before the last part, so "a//b" gives "a" and not "a/".
    while (slash > 0 && path[slash - 1] == '/') {
        --slash;
    }
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string basename(std::string_view path, std::string_view ext) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    std::string_view trimmed = path.substr(0, end);
    auto slash = trimmed.rfind('/');
    std::string base(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
    // The size test keeps a name that consists of the extension alone: ".txt" with ext ".txt"
    // stays ".txt", while "b.txt" becomes "b".
    if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) {
        base.resize(base.size() - ext.size());
    }
    return base;
}

// Works on the base name, so a dot in a folder name is ignored. "a.tar.gz" gives ".gz", "a." gives
// "." and ".bashrc" gives an empty string, because a leading dot does not start an extension.
std::string extname(std::string_view path) {
    std::string base = basename(path);
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return "";
    }
    return base.substr(dot);
}

}  // namespace paths

}  // namespace fw
