/*
 * Stops the back end at most once per record, first through the child handle if the record holds
 * one and then by clearing the port, which also reaches a listener that the record never held.
 */
#include "api_process/stop.hpp"

#include "api_process/constants.hpp"

namespace lirn::api_process {

void stop_api_child(ApiRecord& record, const std::function<void()>& kill_port_listeners,
                    const LogFn& log) {
    if (record.stop_done) {
        return;
    }
    // Set before any work, so a second call does nothing even if a callback threw.
    record.stop_done = true;
    if (record.holds_child) {
        // Taken out of the record, so the handle is destroyed at the end of this block.
        std::unique_ptr<CompanionChild> child = std::move(record.child);
        const auto ended = child ? child->exit->status() : std::nullopt;
        if (ended) {
            // Nothing left to kill; a kill would only fail with "No such process".
            log(LogLevel::Info, kLogTarget, "Lirn API sidecar already exited (" + *ended + ")");
        } else {
            log(LogLevel::Info, kLogTarget, "Stopping Lirn API sidecar");
        }
        if (child && !ended) {
            if (auto killed = child->kill(); !killed) {
                log(LogLevel::Warn, kLogTarget,
                    "Failed to kill Lirn API sidecar: " + killed.error());
            }
        }
        record.holds_child = false;
    }
    log(LogLevel::Info, kLogTarget,
        "Ensuring Lirn API listener on port " + std::to_string(kApiPort) + " is stopped");
    kill_port_listeners();
}

}  // namespace lirn::api_process
