#include "text/trim.hpp"

#include <gtest/gtest.h>

TEST(Trim, UnicodeWhiteSpaceGoesAtBothEndsOnly) {
    EXPECT_EQ(lirn::text::trim_whitespace(" \t\r\n Zm 9v \n"), "Zm 9v");
    EXPECT_EQ(lirn::text::trim_whitespace("\u3000\u00a0Zm9v\u2003"), "Zm9v");
    EXPECT_EQ(lirn::text::trim_whitespace("   "), "");
    EXPECT_EQ(lirn::text::trim_whitespace("截图"), "截图");
}
