#include "framework/plugins/fs/fs_scope.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fw::fs_scope {
namespace {

TEST(FsScopeGlobTest, ComponentWisePatterns) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    const Case cases[] = {
        {"/a/b/**", "/a/b", true},
        {"/a/b/**", "/a/b/c/d.txt", true},
        {"/a/b/**", "/a/bc", false},
        {"/a/b/**", "/a", false},
        {"/a/*.png", "/a/x.png", true},
        {"/a/*.png", "/a/x/y.png", false},
        {"/a/?.txt", "/a/1.txt", true},
        {"/a/?.txt", "/a/12.txt", false},
        {"/a/**/z", "/a/z", true},
        {"/a/**/z", "/a/x/y/z", true},
        {"/a/**/z", "/a/x/y/zz", false},
        {"/a/b", "/a/b", true},
        {"/a/b", "/a/b/c", false},
        {"/a/\\*", "/a/*", true},
        {"/a/\\*", "/a/x", false},
        {"/资料库/**", "/资料库/笔记.md", true},
        {"relative/**", "/relative/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_path_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
    }
}

TEST(FsScopeGlobTest, VariablesExpandToTheUsersFolders) {
    const PathResolver paths("com.brindel.lirn",
                             [](std::string_view name) -> std::optional<std::string> {
                                 if (name == "HOME")
                                     return "/home/u";
                                 return std::nullopt;
                             });
    EXPECT_EQ(expand_variables("$DOCUMENT/Lirn资料库/**", paths),
              "/home/u/Documents/Lirn资料库/**");
    EXPECT_EQ(expand_variables("$HOME", paths), "/home/u");
    EXPECT_EQ(expand_variables("/abs/**", paths), "/abs/**");
    EXPECT_EQ(expand_variables("$NOPE/x", paths), std::nullopt);
    EXPECT_EQ(expand_variables("rel/x", paths), std::nullopt);
}

class FsScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ =
            std::filesystem::temp_directory_path() / ("lirn-scope-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "lib" / "notes");
        std::filesystem::create_directories(root_ / "secret");
        std::ofstream(root_ / "secret" / "key.txt") << "k";
        std::filesystem::create_directory_symlink(root_ / "secret", root_ / "lib" / "link");
        root_ = std::filesystem::canonical(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }

    std::filesystem::path root_;
};

TEST_F(FsScopeTest, NothingLeadsOutOfTheScope) {
    Scope scope;
    scope.allow(at("lib/**"));
    EXPECT_TRUE(scope.check(at("lib")));
    EXPECT_TRUE(scope.check(at("lib/notes/new.md")));  // need not exist
    EXPECT_TRUE(scope.check(at("lib/a/b/../c.md")));
    EXPECT_EQ(scope.check(at("lib/../secret/key.txt")).error(),
              "forbidden path: " + at("lib/../secret/key.txt"));
    EXPECT_FALSE(scope.check(at("lib/link/key.txt")));  // a link out of the scope
    EXPECT_FALSE(scope.check(at("lib/link")));
    EXPECT_TRUE(scope.check(at("lib/link"), /*follow_last=*/false));  // the link itself
    EXPECT_FALSE(scope.check("lib/notes/x.md"));
    EXPECT_FALSE(scope.check(std::string(at("lib/x")) + std::string(1, '\0') + "/../../secret"));
    EXPECT_FALSE(scope.check(at("libx/y")));
}

TEST_F(FsScopeTest, DeniedWinsAndFoldersAreTakenLiterally) {
    Scope scope;
    scope.allow(at("lib/**"));
    scope.deny(at("lib/notes/**"));
    EXPECT_FALSE(scope.check(at("lib/notes/a.md")));
    EXPECT_TRUE(scope.check(at("lib/other.md")));

    Scope runtime;
    ASSERT_TRUE(runtime.allow_directory(root_ / "a*b", true));
    EXPECT_TRUE(runtime.check(at("a*b/deep/x.md")));
    EXPECT_FALSE(runtime.check(at("aXb/x.md")));
    EXPECT_FALSE(runtime.allow_directory("relative/dir", true));
    // Allowing the same folder twice keeps one entry of each.
    ASSERT_TRUE(runtime.allow_directory(root_ / "a*b" / "", true));
    EXPECT_EQ(runtime.allowed_patterns().size(), 2u);
}

}  // namespace
}  // namespace fw::fs_scope
