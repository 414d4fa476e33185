#pragma once
// Which folder may become the library, and so join the page's file scope: a user's document
// folder. Not the file-system root, not the home folder itself or a folder that holds it, nothing
// with a hidden (dot) component, and nothing in the system's own trees (/proc, /sys, /dev, /run,
// /etc, /boot, /usr, /var, /bin, /sbin, /lib*). The rule reads paths after their links are
// resolved, so a link to one of these counts as what it points at.

#include <filesystem>
#include <optional>
#include <string_view>

namespace lirn::lib {

// The one refusal, whatever the reason: the page learns what a library folder must be.
inline constexpr std::string_view kLibraryFolderRefused =
    "forbidden path: the library must be a user's document folder: an absolute path that is not "
    "the file-system root, the home folder or a folder holding it, a hidden folder or a system "
    "folder";

// Whether `folder` (absolute, normalised, links resolved) may be the library; `home` is the home
// folder normalised the same way, when it is known. Below the home folder only the components
// under it are looked at, so a home that lies under /var (as on some systems) still holds
// libraries.
bool library_folder_allowed(const std::filesystem::path& folder,
                            const std::optional<std::filesystem::path>& home);

}  // namespace lirn::lib
