#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api_process/log_fn.hpp"
#include "api_process/probe.hpp"
#include "api_process/record.hpp"

namespace lirn::api_process {

// How the companion is started: the program beside the executable, no arguments, piped streams,
// no terminal, the host's environment plus `env`.
struct LaunchSettings {
    std::filesystem::path program;
    std::vector<std::pair<std::string, std::string>> env;
};

// Everything the supervisor touches outside itself. The host wires these to the real socket
// probe, the child-process plugin, the port clearing and the steady clock; tests script them.
struct SupervisorPorts {
    std::function<std::optional<ProbeAnswer>(std::string_view path)> probe;
    std::function<bool()> reuse_enabled;
    std::function<void()> kill_port_listeners;
    // The owner of a listener on the port that belongs to another user, if there is one.
    std::function<std::optional<uid_t>()> foreign_listener_owner;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    // The companion's path beside the running executable, or why it cannot be determined.
    std::function<std::expected<std::filesystem::path, std::string>()> companion_path;
    // The running executable's path, when the system reports it.
    std::function<std::optional<std::string>()> executable_path;
    // The host's own `LIRN_CLOUD_URL`, when set and valid text.
    std::function<std::optional<std::string>()> cloud_url_env;
    // Starts the companion and its output drain; answers the child or the facility's error.
    std::function<std::expected<std::unique_ptr<CompanionChild>, std::string>(
        const LaunchSettings&)>
        launch;
    LogFn log;
    std::string builtin_cloud_origin;
};

// The value handed to the companion as `LIRN_CLOUD_URL`.
std::string companion_cloud_url(const std::optional<std::string>& env_value,
                                const std::string& builtin_origin);

// The readiness time-out text, also the error that the front end reads.
std::string readiness_timeout_text();

// The error when another user's program holds the port.
std::string foreign_listener_text(uid_t owner);

// The error when a stale listener of our own survived every clearing attempt.
std::string stale_survivor_text();

// The error when the companion ended before it answered health.
std::string early_exit_text(std::string_view exit_status);

// Probes, reuses or clears the port, starts the companion, waits for readiness and records the
// outcome in `guard`. A null guard means the record is not managed: one Error line, nothing else.
void supervise_api(ApiProcessGuard* guard, const SupervisorPorts& ports);

}  // namespace lirn::api_process
