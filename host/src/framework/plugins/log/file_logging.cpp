/*
 * Opens the rotating file before touching the log facade, so a failed open leaves the facade's
 * current level and sink as they were.
 */
#include "framework/plugins/log/file_logging.hpp"

namespace fw::log_file {

Result<std::shared_ptr<FileSink>> install_file_logging(const FileLogging& settings) {
    auto file = RotatingFile::open(settings.folder, settings.stem, settings.rotation);
    if (!file)
        return std::unexpected(file.error());
    auto sink = std::make_shared<FileSink>(std::move(*file));
    fw::log::set_max_level(settings.level);
    fw::log::set_sink(sink);
    return sink;
}

}  // namespace fw::log_file
