// The shared Base64 codec: the canonical form only.
#include "text/base64.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lirn::text {
namespace {

using ::testing::HasSubstr;

std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(encode_base64(bytes_of(plain)), encoded);
        auto decoded = decode_base64_strict(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, bytes_of(plain));
    }
    const std::vector<std::uint8_t> all{0x00, 0xFB, 0xFF, 0x3E, 0x3F};
    EXPECT_EQ(encode_base64(all), "APv/Pj8=");
}

TEST(Base64, RefusesAnythingButTheCanonicalForm) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Zm9vYg", "invalid length 6"},   // closing "=" missing
        {"Zm9vYg=", "invalid length 7"},  // one "=" short
        {"Zm9v YmFy", "invalid symbol 32 at offset 4"},
        {"Zm9vYmFy\n", "invalid symbol 10 at offset 8"},
        {"Zm9=Zm9v", "invalid symbol 61 at offset 3"},  // "=" inside the text
        {"Z===", "invalid symbol 61 at offset 1"},
        {"Zh==", "invalid last symbol 104 at offset 1"},  // non-zero bits after the data
        {"Zm9vYmF=", "invalid last symbol 70 at offset 6"},
        {"Zm-_", "invalid symbol 45 at offset 2"},      // URL-safe alphabet is not accepted
        {"Zg==Zg==", "invalid symbol 61 at offset 2"},  // two padded groups
        {"Zm8*", "invalid symbol 42 at offset 3"},
    };
    for (const auto& [text, fault] : cases) {
        auto decoded = decode_base64_strict(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_THAT(decoded.error(), HasSubstr(fault)) << text;
    }
}

}  // namespace
}  // namespace lirn::text
