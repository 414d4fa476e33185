/*
 * Treats a content security policy as a value: text is parsed into ordered directives, a page's
 * nonces and hashes are added to one of them, and to_string writes the result back in a normal
 * form. The expectations compare whole strings, so order and spacing count.
 */
#include "framework/csp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

TEST(Csp, ParsesDirectivesAndWritesThemBack) {
    const auto policy = fw::Csp::parse(
        "  default-src 'self';;Connect-Src  'self'\thttp://127.0.0.1:8765 ; img-src data: ;"
        " default-src *");
    // Five pieces lie between the semicolons; the empty one and the repeated default-src fall
    // away, which leaves three.
    ASSERT_EQ(policy.directives.size(), 3u);
    EXPECT_EQ(policy.directives[0].name, "default-src");
    EXPECT_EQ(policy.directives[1].name, "connect-src");
    EXPECT_EQ(policy.directives[1].sources,
              (std::vector<std::string>{"'self'", "http://127.0.0.1:8765"}));
    // A repeated directive is dropped; the first one counts.
    EXPECT_EQ(policy.find("default-src")->sources, std::vector<std::string>{"'self'"});
    EXPECT_EQ(policy.to_string(),
              "default-src 'self'; connect-src 'self' http://127.0.0.1:8765; img-src data:");
    EXPECT_TRUE(fw::Csp::parse("").directives.empty());
}

TEST(Csp, PageSourcesCompleteADirective) {
    const std::uint64_t nonces[] = {7, 42};
    const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};

    // The policy has no script-src, so one is appended; it begins with 'self', then come the
    // nonces and then the hashes, in the order given.
    auto added = fw::Csp::parse("default-src 'self'");
    fw::add_page_sources(added, "script-src", nonces, hashes);
    EXPECT_EQ(added.to_string(),
              "default-src 'self'; script-src 'self' 'nonce-7' 'nonce-42' 'sha256-a' 'sha256-b'");

    auto existing = fw::Csp::parse("style-src 'self' https://x.test");
    // The span covers one element, so 42 is not added, and the sources already there stay in
    // front.
    fw::add_page_sources(existing, "style-src", std::span(nonces, 1), {});
    EXPECT_EQ(existing.to_string(), "style-src 'self' https://x.test 'nonce-7'");

    // With nothing to add the policy must stay as it was: a style-src of its own would replace the
    // default-src fallback for styles.
    auto untouched = fw::Csp::parse("default-src 'self'");
    fw::add_page_sources(untouched, "style-src", {}, {});
    EXPECT_EQ(untouched.to_string(), "default-src 'self'");
}

}  // namespace
