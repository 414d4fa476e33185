// When the log file is moved aside, under which name, and which moved-aside files are removed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fw::log_file {

struct RotationPolicy {
    std::uint64_t max_file_bytes = 10ull * 1024 * 1024;
    std::size_t keep_rotated = 5;
};

// Before each write: a non-empty current file that the write would take past the maximum is
// moved aside first. A single write larger than the maximum still goes into an empty file.
bool rotate_before_write(const RotationPolicy& policy, std::uint64_t current_size,
                         std::uint64_t write_size);

// When logging starts: a current file already at or past the maximum is moved aside at once.
bool rotate_at_open(const RotationPolicy& policy, std::uint64_t current_size);

// "<stem>_YYYY-MM-DD_HH-MM-SS-mmm_NNN.log" in UTC. Names sort in the order they were made; the
// sequence number tells apart files moved aside within the same millisecond.
std::string rotated_file_name(std::string_view stem, std::chrono::system_clock::time_point time,
                              unsigned sequence);

bool is_rotated_file_name(std::string_view stem, std::string_view name);

// Of the moved-aside files among `names`, those beyond the newest `keep`, oldest first.
std::vector<std::string> rotated_files_to_remove(std::string_view stem,
                                                 std::vector<std::string> names, std::size_t keep);

}  // namespace fw::log_file
