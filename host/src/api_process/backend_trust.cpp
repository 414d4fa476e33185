/*
 * Decides whether the host may talk to the back end on its port, from the supervisor's recorded
 * phase and the owner of the current listener. check_backend gathers both and judge_backend
 * applies the rule to plain values, without touching the system.
 */
#include "api_process/backend_trust.hpp"

#include <unistd.h>

#include <mutex>

#include "api_process/constants.hpp"
#include "api_process/port_listeners.hpp"

namespace lirn::api_process {

BackendCheck judge_backend(ApiPhase phase, const std::optional<std::string>& error,
                           std::optional<uid_t> foreign_owner) {
    if (foreign_owner) {
        return {BackendStanding::refused, "port " + std::to_string(kApiPort) +
                                              " is held by another user's program (uid " +
                                              std::to_string(*foreign_owner) + ")"};
    }
    switch (phase) {
        case ApiPhase::Ready:
            return {BackendStanding::accepted, {}};
        case ApiPhase::Starting:
            return {BackendStanding::pending, {}};
        // Leaves the switch for the shared refusal at the end, where a missing error text is
        // replaced by "start failed".
        case ApiPhase::Error:
            break;
    }
    return {BackendStanding::refused,
            "the back end was not accepted: " + error.value_or("start failed")};
}

BackendCheck check_backend(const fw::App& app) {
    // The listeners first: they are read from the kernel's socket tables without talking to them.
    const auto foreign = foreign_listener_owner("/proc", kApiPort, ::getuid());
    const auto guard = app.state<ApiProcessGuard>();
    if (!guard)
        return judge_backend(ApiPhase::Starting, std::nullopt, foreign);
    // Phase and error text are read under one lock so that they belong to the same moment.
    std::lock_guard lock(guard->mutex);
    return judge_backend(guard->record.phase, guard->record.error_text, foreign);
}

}  // namespace lirn::api_process
