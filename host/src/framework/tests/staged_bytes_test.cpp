// Payloads pages stage beside the bridge: who may stage, who may take, and how long they last.
#include "framework/staged_bytes.hpp"

#include <gtest/gtest.h>

#include "framework/tests/fake_app.hpp"

namespace fw {
namespace {

using testing::fake_manifest;
using testing::FakeApp;
using Bytes = std::vector<std::uint8_t>;

// The page address that `stage` posts to by default, and that the last step of the first test
// requests with a GET.
constexpr std::string_view kStageUrl = "lirn://localhost/__lirn/stage";

// Runs the staging tests against a started fake application with two open windows, so that each
// rule can be tried from the owning window and from a foreign one.
class StagingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(f.build(builder, fake_manifest({})));
        ASSERT_TRUE(f.app.start(nullptr));
        main = f.open("main");
        other = f.open("notebook-6162");
    }
    // Posts `body` as the page of `from` would. A null `token` leaves the header out altogether,
    // which is a different case from sending a wrong one.
    plat::SchemeResponse stage(const WebviewWindow& from, std::optional<std::string> token,
                               Bytes body, std::string url = std::string(kStageUrl)) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (token)
            headers.emplace_back("X-Lirn-Token", *token);
        auto answer = f.webviews().post(url, from.native_id(), headers, std::move(body));
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void; a failed post therefore falls through to the empty response below.
        EXPECT_TRUE(answer) << answer.error();
        return answer ? *answer : plat::SchemeResponse{};
    }
    std::string token(const WebviewWindow& w) { return f.record(w.label())->token; }
    static std::string text(const plat::SchemeResponse& r) {
        return std::string(r.body.begin(), r.body.end());
    }

    Builder builder;
    FakeApp f;
    WebviewWindow main, other;
};

TEST_F(StagingTest, OnlyTheWindowsOwnPageStagesAndOnlyThatWindowTakesItOnce) {
    EXPECT_EQ(stage(main, std::nullopt, {1}).status, 403);
    EXPECT_EQ(stage(main, token(other), {1}).status, 403);
    // Neither refused post may leave its payload behind, so the count is still zero.
    EXPECT_EQ(f.app.runtime()->staged.held(), 0u);

    const auto staged = stage(main, token(main), {1, 2, 3});
    ASSERT_EQ(staged.status, 200);
    const std::string ref = text(staged);
    EXPECT_EQ(ref.size(), 32u);
    EXPECT_NE(text(stage(main, token(main), {4})), ref);  // every payload its own reference

    // The wrong window gets nothing and does not use the payload up: the owner's take on the next
    // line still finds all three bytes.
    EXPECT_FALSE(f.app.take_staged_bytes(other, ref));
    EXPECT_EQ(f.app.take_staged_bytes(main, ref), (Bytes{1, 2, 3}));
    EXPECT_FALSE(f.app.take_staged_bytes(main, ref));
    // A GET of the path is a page request like any other, never a payload.
    auto get = f.webviews().request(std::string(kStageUrl), main.native_id());
    ASSERT_TRUE(get);
    EXPECT_NE(get->status, 403);
}

// Calls `serve` directly with a body reader that records the limit it is given and then fails, so
// no payload of the real size has to be built.
TEST_F(StagingTest, TheBodyIsReadWithinTheLimitAndATooLongOneIsRefused) {
    std::size_t asked = 0;
    plat::SchemeRequest request{std::string(kStageUrl),
                                "POST",
                                main.native_id(),
                                {{"x-lirn-token", token(main)}},
                                [&](std::size_t max_bytes) -> plat::Result<Bytes> {
                                    asked = max_bytes;
                                    return std::unexpected(std::string("the body is too large"));
                                }};
    EXPECT_EQ(f.app.runtime()->serve(request).status, 413);
    EXPECT_EQ(asked, StagedBytes::kMaxBytes);
    EXPECT_EQ(f.app.runtime()->staged.held(), 0u);
}

TEST(StagedBytes, PayloadsExpireAndTheOldestMakesRoom) {
    StagedBytes staged;
    const auto t0 = StagedBytes::Clock::time_point{};
    staged.put(1, "a", {1}, t0);
    // The boundary belongs to expiry: at exactly `kLifetime` after the put, the payload is already
    // gone.
    EXPECT_FALSE(staged.take(1, "a", t0 + StagedBytes::kLifetime));
    // The `<=` puts one payload more than fits, `r0` up to `r<kMaxHeld>`, so the last put has to
    // push out `r0`, while `r1` stays.
    for (std::size_t i = 0; i <= StagedBytes::kMaxHeld; ++i)
        staged.put(1, "r" + std::to_string(i), {static_cast<std::uint8_t>(i)}, t0);
    EXPECT_EQ(staged.held(), StagedBytes::kMaxHeld);
    EXPECT_FALSE(staged.take(1, "r0", t0));
    EXPECT_TRUE(staged.take(1, "r1", t0));
    staged.forget(1);
    EXPECT_EQ(staged.held(), 0u);
}

}  // namespace
}  // namespace fw
