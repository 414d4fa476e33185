#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lirn::api_process {

// The supervision code writes its log lines through this callback so that its decisions can be
// checked without a log file; the host wires it to the logging facade.
enum class LogLevel { Error, Warn, Info };
using LogFn = std::function<void(LogLevel, std::string_view target, const std::string& message)>;

}  // namespace lirn::api_process
