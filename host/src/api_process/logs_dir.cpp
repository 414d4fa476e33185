/*
 * Builds one folder path from environment variables alone, read through a lookup function, so the
 * same rule works on the process environment or on a made-up one.
 */
#include "api_process/logs_dir.hpp"

#include <cstdlib>

#include "api_process/utf8_lossy.hpp"

namespace lirn::api_process {

std::filesystem::path app_logs_dir(const EnvLookup& env) {
    // APPDATA that is not valid text counts as unset.
    if (auto appdata = env("APPDATA"); appdata && is_valid_utf8(*appdata)) {
        return std::filesystem::path(*appdata) / "Brindel" / "logs";
    }
    std::filesystem::path base = ".";
    if (auto profile = env("USERPROFILE")) {
        // With APPDATA unset, USERPROFILE=/u gives /u/AppData/Roaming/Brindel/logs.
        base = *profile;
    } else if (auto home = env("HOME")) {
        base = *home;
    }
    return base / "AppData" / "Roaming" / "Brindel" / "logs";
}

std::filesystem::path app_logs_dir() {
    return app_logs_dir(process_env);
}

std::optional<std::string> process_env(std::string_view name) {
    // The copy adds the terminating null that getenv needs and a string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace lirn::api_process
