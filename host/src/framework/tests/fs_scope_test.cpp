/*
 * Tests which file paths a scope lets through and how allowed files are then opened. Glob patterns
 * and variables are checked as plain text; the fixtures then build a real folder tree with
 * symlinks, since links only matter on disk. A path goes first through check or resolve, which
 * judge it against the allowed and denied patterns, and then through open_beneath, which must hold
 * to the root again because the tree can change between the two steps.
 */
#include "framework/plugins/fs/fs_scope.hpp"

#include <fcntl.h>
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
        {"/a/**/**/z", "/a/z", true},
        {"/a/**/b/**/c", "/a/x/b/y/c", true},
        {"/a/**/b/**/c", "/a/b/c", true},
        {"/a/**/b/**/c", "/a/c/b", false},
        {"/**", "/", true},
        {"/**/*.md", "/x/y/n.md", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_path_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
    }
}

TEST(FsScopeGlobTest, ManyDoubleStarsOverALongPathStillAnswer) {
    // A backtracking matcher takes exponential time on this; the answer must come at once.
    std::string pattern, path;
    for (int i = 0; i < 12; ++i)
        pattern += "/**/a";
    pattern += "/b";
    for (int i = 0; i < 80; ++i)
        path += "/a";
    // The pattern holds twelve "**" and ends in "b", while the path is eighty "a" components, so
    // this call has to fail after the possible placements are ruled out. The next call appends
    // "/b" and must succeed.
    EXPECT_FALSE(glob_path_match(pattern, path));
    EXPECT_TRUE(glob_path_match(pattern, path + "/b"));
}

TEST(FsScopeGlobTest, VariablesExpandToTheUsersFolders) {
    // The lookup knows only HOME, so $DOCUMENT resolves to the Documents folder beneath it,
    // independent of the environment of the machine running the test.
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
    // An unknown variable and a relative pattern give no value instead of being kept as literal
    // text.
    EXPECT_EQ(expand_variables("$NOPE/x", paths), std::nullopt);
    EXPECT_EQ(expand_variables("rel/x", paths), std::nullopt);
}

// Builds a fresh tree for each test: lib is the folder the tests allow, secret lies beside it, and
// lib/link is a symlink leading from the first into the second.
class FsScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; the remove_all below
        // clears what an aborted run with the same id left behind.
        root_ =
            std::filesystem::temp_directory_path() / ("lirn-scope-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "lib" / "notes");
        std::filesystem::create_directories(root_ / "secret");
        std::ofstream(root_ / "secret" / "key.txt") << "k";
        std::filesystem::create_directory_symlink(root_ / "secret", root_ / "lib" / "link");
        // This comes last because canonical needs an existing path. If the temporary folder is
        // itself reached through a symlink, the expected paths would otherwise differ from the
        // resolved ones.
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
    // This folds to lib/a/c.md, which is inside although neither a nor b exists.
    EXPECT_TRUE(scope.check(at("lib/a/b/../c.md")));
    // The error quotes the path as it was asked for, not its resolved form.
    EXPECT_EQ(scope.check(at("lib/../secret/key.txt")).error(),
              "forbidden path: " + at("lib/../secret/key.txt"));
    EXPECT_FALSE(scope.check(at("lib/link/key.txt")));  // a link out of the scope
    EXPECT_FALSE(scope.check(at("lib/link")));
    EXPECT_TRUE(scope.check(at("lib/link"), /*follow_last=*/false));  // the link itself
    EXPECT_FALSE(scope.check("lib/notes/x.md"));
    // System calls end a path at the first NUL, so they would see a different path from the one
    // that was checked; such a string is refused outright.
    EXPECT_FALSE(scope.check(std::string(at("lib/x")) + std::string(1, '\0') + "/../../secret"));
    // "libx" begins with the text "lib" but is another component.
    EXPECT_FALSE(scope.check(at("libx/y")));
}

TEST_F(FsScopeTest, DeniedWinsAndFoldersAreTakenLiterally) {
    Scope scope;
    scope.allow(at("lib/**"));
    scope.deny(at("lib/notes/**"));
    EXPECT_FALSE(scope.check(at("lib/notes/a.md")));
    EXPECT_TRUE(scope.check(at("lib/other.md")));

    Scope runtime;
    // The folder's name contains a star, which has to be taken literally when it becomes a
    // pattern; otherwise aXb would be allowed too. The folder is never created here, so allowing
    // it does not require it to exist.
    ASSERT_TRUE(runtime.allow_directory(root_ / "a*b", true));
    EXPECT_TRUE(runtime.check(at("a*b/deep/x.md")));
    EXPECT_FALSE(runtime.check(at("aXb/x.md")));
    EXPECT_FALSE(runtime.allow_directory("relative/dir", true));
    // The whole disk is refused however it is written.
    for (const char* root : {"/", "//", "/tmp/..", "/./"}) {
        EXPECT_EQ(runtime.allow_directory(root, true).error(),
                  "forbidden path: " + std::string(root) + " (the file-system root)")
            << root;
    }
    // Allowing the same folder twice keeps one entry of each.
    ASSERT_TRUE(runtime.allow_directory(root_ / "a*b" / "", true));
    // The second call wrote the folder with a trailing separator, so the spelling has to be
    // normalised before duplicates are looked for. One recursive folder accounts for two patterns.
    EXPECT_EQ(runtime.allowed_patterns().size(), 2u);
}

// Each walk beneath the root: the kernel's openat2 and the component walk used without it.
class FsBeneathTest : public FsScopeTest, public ::testing::WithParamInterface<Walk> {};

// Runs the same steps with the walk named by GetParam. The links are made while the test goes on,
// so their order relative to the resolve calls matters: some exist before the check, others appear
// only after it.
TEST_P(FsBeneathTest, NoLinkLeadsAnOpenOutOfTheRoot) {
    Scope scope;
    scope.allow(at("lib/**"));
    const auto open_created = [&](const Target& target) {
        return open_beneath(target, O_WRONLY | O_CREAT, 0644, GetParam());
    };

    // A path inside opens; the root itself too.
    auto inside = scope.resolve(at("lib/notes/new.md"));
    ASSERT_TRUE(inside);
    // The target is split at the fixed folder in front of the wildcard: the root is lib and the
    // rest is relative to it, which lets the open start from the root.
    EXPECT_EQ(inside->root, root_ / "lib");
    EXPECT_EQ(inside->relative, "notes/new.md");
    EXPECT_TRUE(open_created(*inside));
    auto whole = scope.resolve(at("lib"));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(open_beneath(*whole, O_RDONLY | O_DIRECTORY, 0, GetParam()));

    // A dangling link to a missing file outside, absolute or relative: nothing is created.
    std::filesystem::create_symlink(root_ / "secret" / "made.txt", root_ / "lib" / "dangling");
    std::filesystem::create_symlink("../secret/made2.txt", root_ / "lib" / "dangling2");
    for (const char* name : {"lib/dangling", "lib/dangling2"}) {
        // Resolving a dangling link still succeeds, so the refusal has to come from the open, even
        // though O_CREAT asks for a new file.
        auto target = scope.resolve(at(name));
        ASSERT_TRUE(target) << name;
        auto opened = open_created(*target);
        ASSERT_FALSE(opened) << name;
        EXPECT_EQ(opened.error().text, "forbidden path: " + at(name));
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "secret" / "made.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "secret" / "made2.txt"));

    // A folder swapped for a link after the check: the open still stays beneath the root.
    auto checked = scope.resolve(at("lib/notes/swapped.md"));
    ASSERT_TRUE(checked);
    std::filesystem::rename(root_ / "lib" / "notes", root_ / "lib" / "notes-old");
    std::filesystem::create_directory_symlink(root_ / "secret", root_ / "lib" / "notes");
    EXPECT_FALSE(open_created(*checked));
    EXPECT_FALSE(open_beneath(*checked, O_RDONLY, 0, GetParam()));
    // The parent of swapped.md is notes, now a link itself, so not even the folder may be opened.
    auto parent = open_parent_beneath(*checked, GetParam());
    EXPECT_FALSE(parent);
    EXPECT_FALSE(std::filesystem::exists(root_ / "secret" / "swapped.md"));

    // ".." through a link, when the check was passed before the link appeared.
    const Target through{root_ / "lib" / "up" / "key.txt", root_ / "lib", "up/key.txt"};
    std::filesystem::create_directory_symlink("../secret", root_ / "lib" / "up");
    EXPECT_FALSE(open_beneath(through, O_RDONLY, 0, GetParam()));
    // No link is involved here; the relative part itself climbs out of the root.
    const Target dotdot{root_ / "secret" / "key.txt", root_ / "lib", "../secret/key.txt"};
    EXPECT_FALSE(open_beneath(dotdot, O_RDONLY, 0, GetParam()));
}

// Both walks must meet the same expectations, so the one used without openat2 cannot be laxer than
// the kernel's.
INSTANTIATE_TEST_SUITE_P(Walks, FsBeneathTest, ::testing::Values(Walk::openat2, Walk::components));

}  // namespace
}  // namespace fw::fs_scope
