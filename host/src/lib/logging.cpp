/*
 * Sets up the host's file logger and then writes a first line through it that names the folder and
 * file in use. The start-up entry only looks up the logs folder and hands it on, so both entries
 * share the same settings and failure path.
 */
#include "lib/logging.hpp"

#include "api_process/logs_dir.hpp"
#include "framework/log.hpp"
#include "framework/plugins/log/file_logging.hpp"
#include "lib/log_targets.hpp"

namespace lirn::lib {

fw::Status init_logging_in(const std::filesystem::path& folder) {
    fw::log_file::FileLogging settings;
    settings.folder = folder;
    settings.stem = std::string(kLogFileStem);
    settings.level = fw::log::Level::Info;
    settings.rotation = {10ull * 1024 * 1024, 5};
    auto installed = fw::log_file::install_file_logging(settings);
    if (!installed) {
        return std::unexpected(installed.error());
    }
    // Reached only after a successful install; a failed one returns its error above without this
    // line.
    fw::log::info(kAppTarget, "Logging ready: folder={} file={}.log", folder.string(),
                  kLogFileStem);
    return {};
}

fw::Status init_logging(const fw::App&) {
    return init_logging_in(api_process::app_logs_dir());
}

}  // namespace lirn::lib
