#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lirn::api_process {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The host's logs folder: APPDATA/Brindel/logs, else the first defined of USERPROFILE and HOME
// (or ".") followed by AppData/Roaming/Brindel/logs. A defined but empty variable counts as
// defined. Reads the environment only; creates nothing.
std::filesystem::path app_logs_dir(const EnvLookup& env);
std::filesystem::path app_logs_dir();

// Lookup in the process environment.
std::optional<std::string> process_env(std::string_view name);

}  // namespace lirn::api_process
