/*
 * Turns the paths that pages send into one normalised form and tests them against three lists:
 * denied patterns, allowed patterns and single files. Patterns are put through similar
 * normalisation when they are added, so later matching is plain text work on components and needs
 * no disk access. A check runs normalise() first, then admitting_root(), which yields both the
 * verdict and the folder beneath which the path is to be opened. One mutex guards the three lists,
 * and disk lookups are done before it is taken.
 */
#include "framework/plugins/fs/fs_scope.hpp"

#include <algorithm>
#include <map>

namespace fw::fs_scope {
namespace {

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list. The views
// point into the caller's text, which must outlive the result.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "*" and "?" within one component; "\\" takes the next character literally.
bool component_match(std::string_view pattern, std::string_view text) {
    struct Token {
        enum Kind { literal, any_one, star } kind;
        char c;
    };
    // Escapes are resolved before matching starts, so an escaped "*" becomes an ordinary literal
    // and can't be mistaken for a wildcard. A backslash at the very end has nothing to escape and
    // stands for itself.
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            tokens.push_back({Token::literal, pattern[++i]});
        } else if (pattern[i] == '*') {
            tokens.push_back({Token::star, 0});
        } else if (pattern[i] == '?') {
            tokens.push_back({Token::any_one, 0});
        } else {
            tokens.push_back({Token::literal, pattern[i]});
        }
    }
    // Greedy match with a single point of return: `star` is the last "*" seen (tokens.size() means
    // none) and `mark` is where its run currently ends. For "a*b" against "abcb", the first "b"
    // matches too early, so the run grows to "b", then "bc", and the last "b" completes the match.
    std::size_t p = 0, t = 0, star = tokens.size(), mark = 0;
    while (t < text.size()) {
        if (p < tokens.size() && (tokens[p].kind == Token::any_one ||
                                  (tokens[p].kind == Token::literal && tokens[p].c == text[t]))) {
            ++p;
            ++t;
        } else if (p < tokens.size() && tokens[p].kind == Token::star) {
            star = p++;
            mark = t;
        } else if (star != tokens.size()) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so whatever remains of the pattern must be able to match nothing, which
    // holds for "*" alone.
    while (p < tokens.size() && tokens[p].kind == Token::star)
        ++p;
    return p == tokens.size();
}

// Matches the components as a set of pattern positions stepped along the path, one component at
// a time: time grows with pattern length × path length, however many "**" the pattern holds.
bool match_components(const std::vector<std::string_view>& pattern,
                      const std::vector<std::string_view>& path) {
    const std::size_t n = pattern.size();
    // A "**" at i may stand for no component: reaching i reaches i + 1 too.
    const auto close = [&](std::vector<char>& reached) {
        // Ascending order lets a single pass carry a position across several adjacent "**".
        for (std::size_t i = 0; i < n; ++i) {
            if (reached[i] && pattern[i] == "**")
                reached[i + 1] = 1;
        }
    };
    std::vector<char> reached(n + 1, 0), next(n + 1, 0);
    reached[0] = 1;
    close(reached);
    for (const auto component : path) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!reached[i])
                continue;
            if (pattern[i] == "**") {
                next[i] = 1;  // one more component taken by the "**"
                any = true;
            } else if (component_match(pattern[i], component)) {
                next[i + 1] = 1;
                any = true;
            }
        }
        // With no position left, no later component can bring one back.
        if (!any)
            return false;
        close(next);
        reached.swap(next);
    }
    return reached[n] != 0;
}

// A backslash counts too, so an escaped component ends the literal start of a pattern although it
// names just one entry.
bool has_glob(std::string_view component) {
    return component.find_first_of("*?\\") != std::string_view::npos;
}

std::string escape_glob(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '\\')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// The folder a pattern starts from: its components up to the first one with a glob character,
// unescaped.
std::filesystem::path literal_root(std::string_view pattern) {
    std::filesystem::path root = "/";
    for (const auto part : components(pattern)) {
        if (has_glob(part))
            break;
        root /= std::string(part);
    }
    return root;
}

}  // namespace

bool glob_path_match(std::string_view pattern, std::string_view path) {
    // components() discards the leading slash, so without this test the relative "a/b" would match
    // "/a/b".
    if (pattern.empty() || pattern.front() != '/' || path.empty() || path.front() != '/') {
        return false;
    }
    return match_components(components(pattern), components(path));
}

std::optional<std::string> expand_variables(std::string_view pattern, const PathResolver& paths) {
    if (!pattern.starts_with('$')) {
        return std::filesystem::path(pattern).is_absolute() ? std::optional(std::string(pattern))
                                                            : std::nullopt;
    }
    static const std::map<std::string_view, BaseDirectory> variables = {
        {"AUDIO", BaseDirectory::Audio},
        {"CACHE", BaseDirectory::Cache},
        {"CONFIG", BaseDirectory::Config},
        {"DATA", BaseDirectory::Data},
        {"LOCALDATA", BaseDirectory::LocalData},
        {"DOCUMENT", BaseDirectory::Document},
        {"DOWNLOAD", BaseDirectory::Download},
        {"PICTURE", BaseDirectory::Picture},
        {"PUBLIC", BaseDirectory::Public},
        {"VIDEO", BaseDirectory::Video},
        {"RESOURCE", BaseDirectory::Resource},
        {"TEMP", BaseDirectory::Temp},
        {"APPCONFIG", BaseDirectory::AppConfig},
        {"APPDATA", BaseDirectory::AppData},
        {"APPLOCALDATA", BaseDirectory::AppLocalData},
        {"APPCACHE", BaseDirectory::AppCache},
        {"APPLOG", BaseDirectory::AppLog},
        {"DESKTOP", BaseDirectory::Desktop},
        {"HOME", BaseDirectory::Home},
        {"TEMPLATE", BaseDirectory::Template},
    };
    const std::size_t end = pattern.find('/');
    // The name lies between "$" and the first slash: in "$HOME/a" the slash is at 5, so 4
    // characters are taken. Lookup is case-sensitive, and a bare "$" yields an empty name, which
    // isn't in the table.
    const std::string_view name = pattern.substr(1, end == std::string_view::npos ? end : end - 1);
    const auto it = variables.find(name);
    if (it == variables.end())
        return std::nullopt;
    const auto folder = paths.resolve(it->second);
    if (!folder || !folder->is_absolute())
        return std::nullopt;
    std::string expanded = folder->string();
    if (end != std::string_view::npos)
        expanded.append(pattern.substr(end));
    return expanded;
}

Result<std::filesystem::path> normalise(std::string_view path, bool follow_last) {
    // System calls read a path up to its first NUL, so the file opened could differ from the text
    // that was checked.
    if (path.find('\0') != std::string_view::npos) {
        return std::unexpected("forbidden path: the path holds a NUL character");
    }
    const std::filesystem::path raw(path);
    if (!raw.is_absolute()) {
        return std::unexpected("forbidden path: " + std::string(path) + " (not an absolute path)");
    }
    // ".." is removed textually before links are followed: "/a/link/../b" becomes "/a/b" wherever
    // the link points.
    std::filesystem::path lexical = raw.lexically_normal();
    if (lexical.has_relative_path() && !lexical.has_filename()) {
        lexical = lexical.parent_path();  // "/a/b/" → "/a/b"
    }
    std::error_code ec;
    if (!follow_last && lexical.has_relative_path()) {
        // Links in the parent are still followed and only the last name is put back untouched, so
        // removing or renaming a link can act on the link itself.
        auto parent = std::filesystem::weakly_canonical(lexical.parent_path(), ec);
        if (ec)
            parent = lexical.parent_path();
        return parent / lexical.filename();
    }
    auto resolved = std::filesystem::weakly_canonical(lexical, ec);
    if (ec)
        return lexical;
    // Chosen files are compared as exact text, so a trailing separator left here would make equal
    // paths differ.
    if (resolved.has_relative_path() && !resolved.has_filename())
        resolved = resolved.parent_path();
    return resolved;
}

std::string Scope::prepare(std::string pattern) {
    // Normalise the literal part the way checked paths are normalised (links followed), so that a
    // scope under a linked folder still matches.
    auto lexical = std::filesystem::path(pattern).lexically_normal();
    std::filesystem::path literal, rest;
    bool globbing = false;
    for (const auto& part : lexical) {
        if (!globbing && has_glob(part.native()))
            globbing = true;
        (globbing ? rest : literal) /= part;
    }
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(literal, ec);
    if (ec)
        canonical = literal;
    // Joining an empty `rest` would append a separator, hence the separate case.
    std::string prepared = (rest.empty() ? canonical : canonical / rest).string();
    while (prepared.size() > 1 && prepared.back() == '/')
        prepared.pop_back();
    return prepared;
}

void Scope::allow(std::string pattern) {
    auto prepared = prepare(std::move(pattern));
    std::lock_guard lock(mutex_);
    // The comparison uses the prepared form, so two spellings of the same folder are stored once.
    if (std::find(allow_.begin(), allow_.end(), prepared) == allow_.end()) {
        allow_.push_back(std::move(prepared));
    }
}

void Scope::deny(std::string pattern) {
    auto prepared = prepare(std::move(pattern));
    std::lock_guard lock(mutex_);
    // Duplicates are kept; they can't change a verdict, because the scan stops at the first match.
    deny_.push_back(std::move(prepared));
}

Status Scope::allow_directory(const std::filesystem::path& folder, bool recursive) {
    // The folder is a path, not a pattern: its own "*", "?" and "\\" are taken literally.
    auto normalised = normalise(folder.string());
    if (!normalised)
        return std::unexpected(normalised.error());
    // The whole disk is no library folder: it would open /etc and every other user's files.
    if (*normalised == normalised->root_path()) {
        return std::unexpected("forbidden path: " + folder.string() + " (the file-system root)");
    }
    // Escaping makes component_match() read the name literally: "/data/a*b" is stored as
    // "/data/a\*b" and does not admit "/data/axb".
    const std::string literal = escape_glob(normalised->string());
    std::lock_guard lock(mutex_);
    for (std::string pattern : {literal, literal + (recursive ? "/**" : "/*")}) {
        if (std::find(allow_.begin(), allow_.end(), pattern) == allow_.end()) {
            allow_.push_back(std::move(pattern));
        }
    }
    return {};
}

Status Scope::allow_file(const std::filesystem::path& file) {
    auto normalised = normalise(file.string());
    if (!normalised)
        return std::unexpected(normalised.error());
    if (*normalised == normalised->root_path())
        return std::unexpected("forbidden path: " + file.string() + " (the file-system root)");
    std::lock_guard lock(mutex_);
    // Stored as plain text and compared for equality, so glob characters in the name need no
    // escaping.
    if (std::find(files_.begin(), files_.end(), normalised->string()) == files_.end()) {
        files_.push_back(normalised->string());
    }
    return {};
}

std::optional<std::filesystem::path> Scope::admitting_root(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // Denials come first and therefore also override files the user chose.
    for (const auto& pattern : deny_) {
        if (glob_path_match(pattern, path))
            return std::nullopt;
    }
    // The first match in insertion order supplies the root, so with overlapping patterns the order
    // of the allow calls decides which folder is used.
    for (const auto& pattern : allow_) {
        if (glob_path_match(pattern, path))
            return literal_root(pattern);
    }
    if (std::find(files_.begin(), files_.end(), path) != files_.end()) {
        return std::filesystem::path(path).parent_path();
    }
    return std::nullopt;
}

// Expects the output of normalise(); a raw path would be compared with its links and ".."
// unresolved.
bool Scope::is_allowed(const std::filesystem::path& normalised) const {
    return admitting_root(normalised.string()).has_value();
}

Result<std::filesystem::path> Scope::check(std::string_view path, bool follow_last) const {
    auto normalised = normalise(path, follow_last);
    if (!normalised)
        return normalised;
    if (!is_allowed(*normalised)) {
        return std::unexpected("forbidden path: " + std::string(path));
    }
    return normalised;
}

Result<Target> Scope::resolve(std::string_view path, bool follow_last) const {
    auto normalised = normalise(path, follow_last);
    if (!normalised)
        return std::unexpected(normalised.error());
    // Verdict and root come from one locked pass, so they belong to the same state of the lists.
    const auto root = admitting_root(normalised->string());
    if (!root) {
        return std::unexpected("forbidden path: " + std::string(path));
    }
    // "/a/b/c" under "/a/b" gives "c", and the root itself gives ".". A leading ".." would mean
    // that the path lies outside the root, so it is refused.
    auto relative = normalised->lexically_relative(*root);
    if (relative.empty() || *relative.begin() == "..") {
        return std::unexpected("forbidden path: " + std::string(path));
    }
    return Target{*normalised, *root, relative};
}

std::vector<std::string> Scope::allowed_patterns() const {
    // Returns a copy made under the lock; denied patterns and single files are not part of it.
    std::lock_guard lock(mutex_);
    return allow_;
}

}  // namespace fw::fs_scope
