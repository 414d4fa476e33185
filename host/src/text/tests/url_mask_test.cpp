// Masking the user-info part of URLs before they are logged.
#include "text/url_mask.hpp"

#include <gtest/gtest.h>

namespace lirn::text {
namespace {

TEST(MaskUrlUserinfo, HidesOnlyTheUserInfoOfTheAuthority) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://user:secret@c.example/x", "https://***@c.example/x"},
        {"https://a@b@c.example", "https://***@c.example"},  // the last "@" ends the user-info
        {"user:secret@c.example/x", "***@c.example/x"},      // no scheme: still an authority
        {"https://c.example/a@b?q=@#@", "https://c.example/a@b?q=@#@"},
        {"lirn://localhost/index.html", "lirn://localhost/index.html"},
        {"", ""},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(mask_url_userinfo(url), masked) << url;
    }
}

}  // namespace
}  // namespace lirn::text
