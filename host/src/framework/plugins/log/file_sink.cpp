/*
 * Turns a log record into one line of text stamped in local time and appends it to the sink's
 * file.
 */
#include "framework/plugins/log/file_sink.hpp"

#include <cstdio>
#include <ctime>

namespace fw::log_file {

std::string format_line(const fw::log::Record& record) {
    const auto since_epoch = record.time.time_since_epoch();
    const std::time_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // The remainder keeps what is below a full second: 12345 ms leaves 345.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
    std::tm local{};
    // Fills the caller's own struct, so threads formatting at once share no static buffer.
    localtime_r(&seconds, &local);
    char stamp[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    std::string line(stamp);
    line.append(fw::log::level_name(record.level));
    line.push_back(' ');
    line.append(record.target);
    line.append(": ");
    line.append(record.message);
    line.push_back('\n');
    return line;
}

void FileSink::write(const fw::log::Record& record) {
    file_->append(format_line(record));
}

}  // namespace fw::log_file
