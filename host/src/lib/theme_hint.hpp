// The theme hint file: the last effective theme, carried from one run to the next so that the main
// window is painted in it before the page has loaded.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace lirn::lib {

inline constexpr std::string_view kThemeHintFileName = "ui-theme-effective.txt";

// The file's content, trimmed: exactly "light" or "dark" (case matters); anything else is none.
std::optional<plat::Theme> parse_theme_hint(std::string_view content);

// The argument of `persist_startup_theme_hint`, trimmed: "light" or "dark", else the error
// "invalid startup theme hint: {}" with the trimmed text.
std::expected<plat::Theme, std::string> theme_hint_argument(std::string_view theme);

// Reads the hint in `folder`; none when the file is missing, unreadable or holds anything else.
std::optional<plat::Theme> read_theme_hint(const std::filesystem::path& folder);

// Writes exactly "light" or "dark" into `folder` (created with its parents), replacing the file
// whole so that a reader never sees half of it.
std::expected<void, std::string> write_theme_hint(const std::filesystem::path& folder,
                                                  plat::Theme theme);

// The start theme: the hint when there is one, else the desktop's preference.
plat::Theme startup_theme(std::optional<plat::Theme> hint, plat::Theme system_theme);

}  // namespace lirn::lib
