// The log facade's sink that writes every line into the one rotating log file.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/log.hpp"
#include "framework/plugins/log/rotating_file.hpp"

namespace fw::log_file {

// "2026-01-02 03:04:05.006 INFO app_lib: message\n", local time.
std::string format_line(const fw::log::Record& record);

class FileSink : public fw::log::Sink {
  public:
    explicit FileSink(std::unique_ptr<RotatingFile> file) : file_(std::move(file)) {}
    void write(const fw::log::Record& record) override;
    const RotatingFile& file() const { return *file_; }

  private:
    std::unique_ptr<RotatingFile> file_;
};

}  // namespace fw::log_file
