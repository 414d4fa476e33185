/*
 * Decides from the path's text alone, without touching the disk, whether a folder may serve as the
 * library. Folders below the home folder are judged by their hidden components; those elsewhere
 * must also stay out of the system's top-level trees.
 */
#include "lib/library_root.hpp"

#include <array>

namespace lirn::lib {
namespace {

bool is_hidden(const std::filesystem::path& component) {
    const auto& name = component.native();
    // "." and ".." begin with a dot too, so a path that climbs with ".." counts as hidden. A
    // trailing slash gives an empty component, on which front() must not be called.
    return !name.empty() && name.front() == '.';
}

bool any_hidden(const std::filesystem::path& relative) {
    for (const auto& component : relative) {
        if (is_hidden(component))
            return true;
    }
    return false;
}

bool is_system_tree(const std::filesystem::path& top) {
    static constexpr std::array<std::string_view, 10> kTrees = {
        "proc", "sys", "dev", "run", "etc", "boot", "usr", "var", "bin", "sbin"};
    const std::string_view name = top.native();
    for (const auto tree : kTrees) {
        if (name == tree)
            return true;
    }
    return name.starts_with("lib");  // lib, lib32, lib64, libx32
}

// Whether `inner` lies strictly below `outer`, as whole components.
bool strictly_below(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    // With outer /home/me, inner /home/me2 differs at the third component, and /home/me itself has
    // nothing left over, so neither is below.
    auto a = inner.begin();
    auto b = outer.begin();
    for (; b != outer.end(); ++a, ++b) {
        if (a == inner.end() || *a != *b)
            return false;
    }
    return a != inner.end();
}

}  // namespace

bool library_folder_allowed(const std::filesystem::path& folder,
                            const std::optional<std::filesystem::path>& home) {
    if (!folder.is_absolute() || folder.relative_path().empty())
        return false;
    if (home && !home->relative_path().empty()) {
        // Settled before the system trees are looked at: with the home /var/home/me, the folder
        // /var/home/me/Books is allowed although it lies under var.
        if (strictly_below(folder, *home))
            return !any_hidden(folder.lexically_relative(*home));
        // The home folder itself, or a folder holding it, opens every private file in it.
        if (folder == *home || strictly_below(*home, folder))
            return false;
    }
    if (any_hidden(folder.relative_path()))
        return false;
    return !is_system_tree(*folder.relative_path().begin());
}

}  // namespace lirn::lib
