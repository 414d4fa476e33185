// The nesting of page messages, measured on their text.
#include "framework/json_nesting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fw {
namespace {

// Gives balanced empty arrays inside one another: nested(2) is "[[]]".
std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonNesting, CountsArraysAndObjectsButNotBracketsInsideStrings) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    // In the row with "\\" the two backslashes are one escaped character, so the next quote ends
    // the string and the arrays after it count: object, array, array make 3. Surplus closing
    // brackets do not push the depth below zero, so "]]]]{}" gives 1.
    const std::vector<Case> cases = {
        {"", 0},
        {"12", 0},
        {"\"[[[{{{\"", 0},
        {"{}", 1},
        {R"({"a":[1,{"b":[]}],"c":{}})", 4},
        {R"({"a":"\"[[[","b":[]})", 2},
        {R"({"a":"\\","b":[[]]})", 3},
        {"]]]]{}", 1},
        {"[[[", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_nesting_depth(c.text), c.depth) << c.text;
    }
}

TEST(JsonNesting, StopsCountingJustPastTheLimit) {
    EXPECT_EQ(json_nesting_depth(nested(kMaxMessageNesting)), kMaxMessageNesting);
    EXPECT_EQ(json_nesting_depth(nested(kMaxMessageNesting + 1)), kMaxMessageNesting + 1);
    EXPECT_EQ(json_nesting_depth(nested(100'000)), kMaxMessageNesting + 1);
    // Ten levels against a limit of 3 answer 4, meaning "too deep", not the true depth.
    EXPECT_EQ(json_nesting_depth(nested(10), 3), 4u);
}

}  // namespace
}  // namespace fw
