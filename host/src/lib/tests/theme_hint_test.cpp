/*
 * Checks the theme hint from text to start theme: how the text is parsed, the error for a bad
 * argument, and the file written and read back in a temporary folder. The file test runs in order,
 * from no folder through a valid hint to an invalid one, and each stage builds on the files of the
 * one before.
 */
#include "lib/theme_hint.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace lirn::lib {
namespace {

using plat::Theme;

TEST(ThemeHintTest, ContentAndArgument) {
    struct Case {
        std::string text;
        std::optional<Theme> theme;
    };
    const Case cases[] = {
        {"dark", Theme::dark},         {" dark \n", Theme::dark},
        {"\tlight\r\n", Theme::light}, {"Dark", std::nullopt},
        {"system", std::nullopt},      {"", std::nullopt},
        {"dark light", std::nullopt},  {"\u3000dark\u00a0", Theme::dark},  // wide spaces too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_theme_hint(c.text), c.theme) << c.text;
        const auto argument = theme_hint_argument(c.text);
        if (c.theme) {
            // A valid text gives the same theme through both functions, since the argument check
            // rests on the parser.
            EXPECT_EQ(argument, *c.theme);
        } else {
            ASSERT_FALSE(argument);
        }
    }
    // The error quotes the trimmed text in its own case, so " Dark " is reported as "Dark".
    EXPECT_EQ(theme_hint_argument(" Dark ").error(), "invalid startup theme hint: Dark");
    EXPECT_EQ(theme_hint_argument("system").error(), "invalid startup theme hint: system");
}

TEST(ThemeHintTest, FileRoundTripAndFallback) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lirn-theme-" + std::to_string(::getpid())) / "com.brindel.lirn";
    std::filesystem::remove_all(folder.parent_path());

    // The folder does not exist yet: reading gives no hint rather than an error.
    EXPECT_EQ(read_theme_hint(folder), std::nullopt);
    EXPECT_EQ(startup_theme(read_theme_hint(folder), Theme::dark), Theme::dark);

    ASSERT_TRUE(write_theme_hint(folder, Theme::dark));
    std::ifstream in(folder / kThemeHintFileName);
    // Reads the raw characters, white space included, so a trailing newline in the file would fail
    // the comparison.
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "dark");
    // The system theme passed in is the opposite one, so the result can come only from the hint.
    EXPECT_EQ(startup_theme(read_theme_hint(folder), Theme::light), Theme::dark);

    std::ofstream(folder / kThemeHintFileName) << "Dark";
    EXPECT_EQ(startup_theme(read_theme_hint(folder), Theme::light), Theme::light);
    // Only the hint file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace lirn::lib
