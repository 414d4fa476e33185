// File logging: the log facade writes Info and above into one rotating file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "framework/log.hpp"
#include "framework/plugins/log/file_sink.hpp"
#include "framework/plugins/log/rotation.hpp"
#include "framework/result.hpp"

namespace fw::log_file {

struct FileLogging {
    std::filesystem::path folder;
    std::string stem;  // the file is "<stem>.log"
    fw::log::Level level = fw::log::Level::Info;
    RotationPolicy rotation;
};

// Creates the folder when missing, opens the file and makes it the facade's only target, at the
// given level. Answers the sink, or why the file cannot be written.
Result<std::shared_ptr<FileSink>> install_file_logging(const FileLogging& settings);

}  // namespace fw::log_file
