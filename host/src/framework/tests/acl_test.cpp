#include "framework/acl.hpp"

#include <gtest/gtest.h>

namespace {

TEST(GlobMatch, StarMatchesAnyRunIncludingTheEmptyOne) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "mai", false},
        {"notebook-*", "notebook-6162", true},
        {"notebook-*", "notebook-", true},
        {"notebook-*", "notebook", false},
        {"notebook-*", "xnotebook-1", false},
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "x", false},
        {"snip-pin-*", "snip-overlay", false},
        {"*-mode-*", "project-mode-6162", true},
        {"a*b*c", "abxbc", true},
        {"a*b*c", "abxbd", false},
        {"a*a", "a", false},
        {"a**", "a", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::glob_match(c.pattern, c.text), c.matches)
            << "pattern \"" << c.pattern << "\" on \"" << c.text << "\"";
    }
}

TEST(GlobMatch, ValidLabelPatterns) {
    EXPECT_TRUE(fw::is_valid_label_pattern("main"));
    EXPECT_TRUE(fw::is_valid_label_pattern("project-mode-*"));
    EXPECT_TRUE(fw::is_valid_label_pattern("a_b:c/d*"));
    EXPECT_FALSE(fw::is_valid_label_pattern(""));
    EXPECT_FALSE(fw::is_valid_label_pattern("main window"));
    EXPECT_FALSE(fw::is_valid_label_pattern("snip-[0-9]"));
    EXPECT_FALSE(fw::is_valid_label_pattern("what?"));
}

class GrantTableTest : public testing::Test {
  protected:
    fw::GrantTable table{
        {{"window:set_size", {{fw::OriginKind::Local, "main"}, {fw::OriginKind::Local, "main"}}},
         {"snip_pin_show", {{fw::OriginKind::Local, "snip-*"}}}},
        {"window:destroy", "window:set_size"}};
};

TEST_F(GrantTableTest, AdmitsByPatternAndLocalOriginOnly) {
    EXPECT_TRUE(table.admits("window:set_size", "main", fw::OriginKind::Local));
    EXPECT_FALSE(table.admits("window:set_size", "main", fw::OriginKind::Remote));
    EXPECT_FALSE(table.admits("window:set_size", "main-2", fw::OriginKind::Local));
    EXPECT_TRUE(table.admits("snip_pin_show", "snip-overlay", fw::OriginKind::Local));
    EXPECT_FALSE(table.admits("window:destroy", "main", fw::OriginKind::Local));
}

TEST_F(GrantTableTest, RefusalTexts) {
    struct Case {
        const char* key;
        const char* label;
        fw::OriginKind origin;
        const char* error;  // null: admitted
    };
    const Case cases[] = {
        {"window:set_size", "main", fw::OriginKind::Local, nullptr},
        {"window:set_size", "doc-center", fw::OriginKind::Local,
         "Command window:set_size not allowed by ACL"},
        {"window:set_size", "main", fw::OriginKind::Remote,
         "Command window:set_size not allowed by ACL"},
        {"window:destroy", "main", fw::OriginKind::Local,
         "Command window:destroy not allowed by ACL"},
        {"snip_pin_show", "main", fw::OriginKind::Local,
         "Command snip_pin_show not allowed by ACL"},
        {"no_such_command", "main", fw::OriginKind::Local, "Command no_such_command not found"},
        {"window:fly", "main", fw::OriginKind::Local, "Command window:fly not found"},
        {"", "main", fw::OriginKind::Local, "Command  not found"},
    };
    for (const auto& c : cases) {
        const auto result = table.check(c.key, c.label, c.origin);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.has_value()) << c.key << " from " << c.label;
        } else {
            ASSERT_FALSE(result.has_value()) << c.key << " from " << c.label;
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

}  // namespace
