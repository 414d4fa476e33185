// Which back end the host's own clients may talk to.
#include "api_process/backend_trust.hpp"

#include <gtest/gtest.h>

namespace lirn::api_process {
namespace {

TEST(BackendTrustTest, OnlyABackEndTheSupervisorAcceptedAndNoOtherUsersListener) {
    struct Case {
        ApiPhase phase;
        std::optional<std::string> error;
        std::optional<uid_t> foreign_owner;
        BackendCheck check;
    };
    const Case cases[] = {
        {ApiPhase::Ready, std::nullopt, std::nullopt, {BackendStanding::accepted, ""}},
        {ApiPhase::Starting, std::nullopt, std::nullopt, {BackendStanding::pending, ""}},
        {ApiPhase::Error,
         "Lirn API 在就绪前退出（exit code 3）",
         std::nullopt,
         {BackendStanding::refused,
          "the back end was not accepted: Lirn API 在就绪前退出（exit code 3）"}},
        // The port changed hands after the supervisor's decision, or before it was made.
        {ApiPhase::Ready,
         std::nullopt,
         1001,
         {BackendStanding::refused, "port 8765 is held by another user's program (uid 1001)"}},
        {ApiPhase::Starting,
         std::nullopt,
         0,
         {BackendStanding::refused, "port 8765 is held by another user's program (uid 0)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_backend(c.phase, c.error, c.foreign_owner), c.check)
            << phase_text(c.phase) << " " << c.check.reason;
    }
}

}  // namespace
}  // namespace lirn::api_process
