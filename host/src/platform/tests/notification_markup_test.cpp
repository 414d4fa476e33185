/*
 * Compares the escaped form of sample texts with the expected one: an existing "&amp;" is escaped
 * again, so that it shows literally, and non-ASCII text stays as it is.
 */
#include "platform/notification_markup.hpp"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(NotificationMarkupTest, TextShowsAsWrittenUnderBodyMarkup) {
    const std::pair<const char*, const char*> cases[] = {
        {"报告（1.5 KB）", "报告（1.5 KB）"},
        {"<b>bold</b>.zip", "&lt;b&gt;bold&lt;/b&gt;.zip"},
        {"a&amp;b.txt", "a&amp;amp;b.txt"},
        {"it's \"q\"", "it&apos;s &quot;q&quot;"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(escape_notification_markup(text), escaped) << text;
}

}  // namespace
}  // namespace plat
