#pragma once

#include <functional>

#include "api_process/log_fn.hpp"
#include "api_process/record.hpp"

namespace lirn::api_process {

// Stops the back end once per process: kills the companion the record holds, then clears every
// listener off the port (also a reused back end). The caller holds the record's lock.
void stop_api_child(ApiRecord& record, const std::function<void()>& kill_port_listeners,
                    const LogFn& log);

}  // namespace lirn::api_process
