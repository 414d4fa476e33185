// The supervision wired to the running application: the managed record, the child-process
// plugin, the real probe and port clearing, the log facade.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api_process/record.hpp"
#include "api_process/supervisor.hpp"
#include "framework/app.hpp"

namespace lirn::api_process {

// "exit code 3", "signal 9": how a child ended, for the log and the start-up error.
std::string exit_status_text(std::optional<int> code, std::optional<int> signal);

// The log callback of this module, writing through the host's log facade.
LogFn facade_log();

// The supervisor's outside world for `app`: the loopback probe, the companion beside the
// executable started through the child-process plugin (its output drained on a thread of its own),
// the port clearing, the steady clock.
SupervisorPorts real_ports(const fw::App& app);

// Starts one unnamed thread that runs the supervisor over `ports` with the managed record, and
// returns at once. A thread that cannot be created ends the program ("failed to spawn thread").
void spawn_api_supervisor(fw::App app);
void spawn_api_supervisor(fw::App app, SupervisorPorts ports);

// The stop at exit: with the managed record (when there is one) locked, stops the back end once.
void stop_api_if_managed(const fw::App& app, const std::function<void()>& kill_port_listeners);
void stop_api_if_managed(const fw::App& app);

}  // namespace lirn::api_process
