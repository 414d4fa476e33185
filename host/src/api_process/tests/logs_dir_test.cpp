/*
 * Checks how app_logs_dir chooses the log folder: each case supplies a small map as the
 * environment, and a lookup over that map is what the function gets to read. The expected paths
 * show the order of preference: APPDATA, then USERPROFILE, then HOME, then the current directory.
 */
#include "api_process/logs_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace lirn::api_process {
namespace {

TEST(AppLogsDirTest, FollowsTheEnvironmentRule) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const Case cases[] = {
        {{{"APPDATA", "/home/u/roaming"}, {"USERPROFILE", "/p"}, {"HOME", "/h"}},
         "/home/u/roaming/Brindel/logs"},
        {{{"APPDATA", "/home/u/roaming/"}}, "/home/u/roaming/Brindel/logs"},
        {{{"USERPROFILE", "/p"}, {"HOME", "/h"}}, "/p/AppData/Roaming/Brindel/logs"},
        {{{"HOME", "/h"}}, "/h/AppData/Roaming/Brindel/logs"},
        {{}, "./AppData/Roaming/Brindel/logs"},
        // Defined but empty still counts as defined.
        {{{"APPDATA", ""}, {"HOME", "/h"}}, "Brindel/logs"},
        {{{"USERPROFILE", ""}, {"HOME", "/h"}}, "AppData/Roaming/Brindel/logs"},
        // APPDATA that is not valid text counts as unset.
        {{{"APPDATA", "/bad\xff"}, {"HOME", "/h"}}, "/h/AppData/Roaming/Brindel/logs"},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto it = c.env.find(std::string(name));
            // An absent name gives nullopt and a name mapped to "" gives an empty string. The
            // cases rest on that difference: an empty APPDATA yields the relative Brindel/logs,
            // not a path under HOME.
            return it == c.env.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(app_logs_dir(lookup).string(), c.expected);
        EXPECT_EQ(app_logs_dir(lookup), app_logs_dir(lookup));
    }
}

}  // namespace
}  // namespace lirn::api_process
