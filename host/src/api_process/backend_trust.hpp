#pragma once
// Whether the host's own clients of the back end (the download-watch bridge, the read of a
// capture's image) may talk to what listens on the back end's port: only to a back end the
// supervisor accepted as ours, and never while another user's program holds the port, whatever
// the supervisor once decided (the port can change hands after our companion has gone).

#include <sys/types.h>

#include <optional>
#include <string>

#include "api_process/record.hpp"
#include "framework/app.hpp"

namespace lirn::api_process {

enum class BackendStanding {
    accepted,  // ours: talk to it
    pending,   // the supervisor has not decided yet: wait quietly
    refused,   // not ours: wait, and say why
};

struct BackendCheck {
    BackendStanding standing = BackendStanding::pending;
    std::string reason;  // why it is refused, for the log; empty otherwise

    bool operator==(const BackendCheck&) const = default;
};

// The rule: another user's listener on the port refuses at once; otherwise the supervisor's phase
// decides (ready: accepted; starting: pending; error: refused, with the record's error text).
BackendCheck judge_backend(ApiPhase phase, const std::optional<std::string>& error,
                           std::optional<uid_t> foreign_owner);

// The rule over the application's managed record and the port's listeners as they are now. Without
// a managed record (before the set-up has made one) the back end is pending.
BackendCheck check_backend(const fw::App& app);

}  // namespace lirn::api_process
