// Reading a command's arguments into a struct: every field, in order, the first refusal wins.
#include "framework/read_args.hpp"

#include <gtest/gtest.h>

namespace fw::args {
namespace {

// The two defaults differ, so a reader that set absent booleans to false would be caught by
// `create`.
struct Options {
    bool append = false;
    bool create = true;
    static constexpr auto fields() {
        return std::tuple{optional_field("append", &Options::append),
                          optional_field("create", &Options::create)};
    }
};

struct WriteArgs {
    std::string path;
    std::uint32_t rid = 0;
    // A default of -1 can be told apart from a number that was merely zeroed.
    std::int64_t offset = -1;
    Options options;
    // The order of this tuple is the order of reading, and so decides which of several bad fields
    // is reported.
    static constexpr auto fields() {
        return std::tuple{field("path", &WriteArgs::path), field("rid", &WriteArgs::rid),
                          optional_field("offset", &WriteArgs::offset),
                          optional_field("options", &WriteArgs::options)};
    }
};

TEST(ReadArgs, ReadsEveryFieldAndKeepsDefaultsOfAbsentOptionalOnes) {
    auto full = read_args<WriteArgs>(
        Json::parse(
            R"({"path":"/a","rid":7,"offset":-3,"options":{"append":true,"create":false}})"),
        "fs:write");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->path, "/a");
    EXPECT_EQ(full->rid, 7u);
    EXPECT_EQ(full->offset, -3);
    EXPECT_TRUE(full->options.append);
    EXPECT_FALSE(full->options.create);

    // Null for `options` counts as absent, like the missing `offset`: both keep their defaults.
    auto bare = read_args<WriteArgs>(Json::parse(R"({"path":"/a","rid":1,"options":null})"), "x");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->offset, -1);
    EXPECT_FALSE(bare->options.append);
    EXPECT_TRUE(bare->options.create);
}

TEST(ReadArgs, TheFirstRefusalIsTheError) {
    // In the second case both fields are wrong and `path`, listed first, is the one reported. A
    // bad field of the nested object is named itself, `create` and not `options`. An array in
    // place of the arguments has no keys, so it fails as a missing `path`.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"rid":1})",
         "invalid args `path` for command `fs:write`: command fs:write missing required key path"},
        {R"({"path":3,"rid":"x"})",
         "invalid args `path` for command `fs:write`: invalid type: integer `3`, expected a "
         "string"},
        {R"({"path":"/a","rid":1.5})", "invalid args `rid` for command `fs:write`: "},
        {R"({"path":"/a","rid":1,"options":[]})",
         "invalid args `options` for command `fs:write`: invalid type: sequence, expected an "
         "object"},
        {R"({"path":"/a","rid":1,"options":{"create":"yes"}})",
         "invalid args `create` for command `fs:write`: "},
        {R"([])", "invalid args `path` for command `fs:write`: command fs:write missing required"},
    };
    for (const auto& [json, error] : cases) {
        auto read = read_args<WriteArgs>(Json::parse(json), "fs:write");
        ASSERT_FALSE(read) << json;
        // Compares the beginning alone, because some cases leave the end of the message open.
        EXPECT_TRUE(read.error().starts_with(error)) << json << " → " << read.error();
    }
}

}  // namespace
}  // namespace fw::args
