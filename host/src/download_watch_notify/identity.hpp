#pragma once
// The application's identity for notifications: servers find the name and icon of
// "com.brindel.lirn" through a desktop entry of that name in the user's applications folder, and
// the icon is a copy beside the logs folder. Redone at every start.

#include <filesystem>
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace lirn::download_watch_notify {

inline constexpr std::string_view kToastIconName = "lirn-toast.png";

struct DesktopEntry {
    std::string name;
    std::optional<std::filesystem::path> exec;
    std::optional<std::filesystem::path> icon;
};

// The entry's text, every value escaped for the desktop entry format and the program quoted
// for its command line.
std::string desktop_entry_text(const DesktopEntry& entry);

// Writes `text` to `file` through a temporary file beside it and a rename, so a reader sees the
// old file or the new one, never half of one.
fw::Status write_file_atomically(const std::filesystem::path& file, std::string_view text);

// The icon copy "lirn-toast.png" in the maker's folder (the logs folder's parent), made from the
// first icon source found when it is missing; nothing when no source exists.
std::optional<std::filesystem::path> toast_icon_path(const fw::App& app);

// Writes the desktop entry "<identifier>.desktop" (name, program, icon). Its failure is an error.
fw::Status ensure_toast_identity(const fw::App& app);

}  // namespace lirn::download_watch_notify
