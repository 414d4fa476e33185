// The host's one log file: Info and above into `lirn-host.log` in the logs folder, at most 10 MiB
// per file, five dated files kept.
#pragma once

#include <filesystem>

#include "framework/app.hpp"

namespace lirn::lib {

inline constexpr std::string_view kLogFileStem = "lirn-host";

fw::Status init_logging(const fw::App& app);
// The same with the folder given (tests).
fw::Status init_logging_in(const std::filesystem::path& folder);

}  // namespace lirn::lib
