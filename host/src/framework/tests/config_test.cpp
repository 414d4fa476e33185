/*
 * Checks two parsers of configuration text: semantic versions, which must survive a round trip
 * through to_string, and absolute URLs, which come back split and normalised. The tests take
 * accepted inputs first and then strings that must yield an empty result.
 */
#include "framework/config.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SemanticVersion, ParsesAndRefuses) {
    const auto plain = fw::parse_semantic_version("0.1.1");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (fw::SemanticVersion{0, 1, 1, "", ""}));
    EXPECT_EQ(plain->to_string(), "0.1.1");

    const auto full = fw::parse_semantic_version("10.20.30-rc.1+build.5");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (fw::SemanticVersion{10, 20, 30, "rc.1", "build.5"}));
    EXPECT_EQ(full->to_string(), "10.20.30-rc.1+build.5");

    // Leading zeros are refused in the core numbers and in a numeric pre-release part such as
    // "01". The twenty-digit major number exceeds what 64 bits hold.
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+",
          "1.2.3-a..b", "-1.2.3", "1.2.3 ", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(fw::parse_semantic_version(bad)) << bad;
    }
}

TEST(Url, ParsesAbsoluteUrls) {
    const auto dev = fw::parse_url("http://localhost:5173/");
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->scheme, "http");
    EXPECT_EQ(dev->host, "localhost");
    EXPECT_EQ(dev->port, 5173);
    EXPECT_EQ(dev->path, "/");

    // Scheme and host are lowercased, a missing port stays empty rather than becoming the scheme's
    // default, and a missing path becomes "/".
    const auto bare = fw::parse_url("HTTPS://Example.COM");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->scheme, "https");
    EXPECT_EQ(bare->host, "example.com");
    EXPECT_FALSE(bare->port);
    EXPECT_EQ(bare->path, "/");

    for (const char* bad : {"", "localhost:5173", "http://", "http://:80/", "http://h:99999/",
                            "http://h:x/", "http://user@h/", "1http://h/"}) {
        EXPECT_FALSE(fw::parse_url(bad)) << bad;
    }
}

}  // namespace
