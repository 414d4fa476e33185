/*
 * Parses, reads and writes the one-word theme hint and picks the start theme from it. The file
 * content and the command argument go through the same parser, so they accept the same words.
 * Reading turns any failure into no hint, while writing reports its errors to the caller.
 */
#include "lib/theme_hint.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "text/trim.hpp"

namespace lirn::lib {

std::optional<plat::Theme> parse_theme_hint(std::string_view content) {
    const std::string_view word = text::trim_whitespace(content);
    if (word == "light")
        return plat::Theme::light;
    if (word == "dark")
        return plat::Theme::dark;
    return std::nullopt;
}

std::expected<plat::Theme, std::string> theme_hint_argument(std::string_view theme) {
    if (auto parsed = parse_theme_hint(theme)) {
        return *parsed;
    }
    return std::unexpected("invalid startup theme hint: " +
                           std::string(text::trim_whitespace(theme)));
}

std::optional<plat::Theme> read_theme_hint(const std::filesystem::path& folder) {
    std::ifstream in(folder / kThemeHintFileName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    // For an empty file this inserts nothing and sets the stream's fail bit. The string is then
    // empty and parses to no hint.
    content << in.rdbuf();
    return parse_theme_hint(content.str());
}

std::expected<void, std::string> write_theme_hint(const std::filesystem::path& folder,
                                                  plat::Theme theme) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    const auto target = folder / kThemeHintFileName;
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system. The process id keeps two processes from writing to the same temporary file.
    const auto temporary =
        folder / (std::string(kThemeHintFileName) + ".tmp-" + std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << plat::theme_name(theme);
        // Output is buffered, so a full disk may show only when it is flushed. The check has to
        // come after this.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return std::unexpected("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        // A separate code, so that the clean-up does not overwrite the rename error returned
        // below.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::unexpected(ec.message());
    }
    return {};
}

plat::Theme startup_theme(std::optional<plat::Theme> hint, plat::Theme system_theme) {
    return hint.value_or(system_theme);
}

}  // namespace lirn::lib
