// The set-up hook: runs once on the main thread when the event loop is ready and turns the bare
// application into the running host. Its steps run in a fixed order, each with its own failure
// rule; an error ends the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace lirn::lib {

struct SetupSteps {
    // An error ends the start at once.
    std::function<fw::Status(fw::App&)> init_logging;
    // Starts the back-end supervisor thread (which runs in parallel from then on).
    std::function<void(fw::App&)> spawn_api_supervisor;
    // An error ends the start; the supervisor keeps running until the process ends.
    std::function<fw::Status(fw::App&)> create_main_window;
    // Later steps of other parts of the host, in order: an error ends the start and the steps
    // after it do not run.
    std::vector<std::function<fw::Status(fw::App&)>> required;
    // Background starts whose failure is ignored.
    std::vector<std::function<fw::Status(fw::App&)>> best_effort;
};

// The host's own steps.
SetupSteps host_setup_steps();

fw::Status run_setup(fw::App& app, const SetupSteps& steps);

// The hook installed by the start routine.
fw::Status app_setup(fw::App& app);

}  // namespace lirn::lib
