// The one log file, appended line by line from any thread and moved aside by the rotation policy.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/plugins/log/rotation.hpp"
#include "framework/result.hpp"

namespace fw::log_file {

class RotatingFile {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Creates the folder when missing and opens "<stem>.log" for appending; a file already at the
    // maximum size is moved aside first.
    static Result<std::unique_ptr<RotatingFile>> open(const std::filesystem::path& folder,
                                                      std::string stem, RotationPolicy policy = {},
                                                      Clock clock = std::chrono::system_clock::now);

    ~RotatingFile();
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // Appends `text` (whole lines) in one write, moving the current file aside first when the
    // policy asks. Failures are swallowed: logging never takes the program down.
    void append(std::string_view text);

    std::filesystem::path current_path() const { return folder_ / (stem_ + ".log"); }
    std::uint64_t current_size() const;

  private:
    RotatingFile(std::filesystem::path folder, std::string stem, RotationPolicy policy,
                 Clock clock);
    bool open_current();
    void rotate();  // mutex held

    std::filesystem::path folder_;
    std::string stem_;
    RotationPolicy policy_;
    Clock clock_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace fw::log_file
