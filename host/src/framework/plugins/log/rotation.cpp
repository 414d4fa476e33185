/*
 * Pure rules for rotation: they decide from sizes, times and names alone and touch no file,
 * leaving that to the caller. The names built here have a fixed width, and both the recognition of
 * old files and their ordering by plain string comparison depend on that. A change to the name
 * format must therefore be made in the pattern and the builder together.
 */
#include "framework/plugins/log/rotation.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace fw::log_file {
namespace {

// "_YYYY-MM-DD_HH-MM-SS-mmm_NNN.log"
constexpr std::string_view kPattern = "_0000-00-00_00-00-00-000_000.log";

}  // namespace

bool rotate_before_write(const RotationPolicy& policy, std::uint64_t current_size,
                         std::uint64_t write_size) {
    // Moving an empty file aside would only leave an empty rotated file. Otherwise, with a maximum
    // of 100 and 90 bytes present, a write of 10 still fits and one of 11 rotates; the first test
    // below keeps the subtraction from wrapping.
    if (current_size == 0) {
        return false;
    }
    // Written as a subtraction so that no sum can overflow.
    return current_size >= policy.max_file_bytes ||
           write_size > policy.max_file_bytes - current_size;
}

bool rotate_at_open(const RotationPolicy& policy, std::uint64_t current_size) {
    return current_size >= policy.max_file_bytes;
}

// UTC has no daylight-saving jumps that would upset the name order. For 1234 ms after the epoch
// and sequence 7, the suffix is "_1970-01-01_00-00-01-234_007.log". The modulo keeps the sequence
// at three digits, as the pattern demands.
std::string rotated_file_name(std::string_view stem, std::chrono::system_clock::time_point time,
                              unsigned sequence) {
    const auto since_epoch = time.time_since_epoch();
    const std::time_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "_%04d-%02d-%02d_%02d-%02d-%02d-%03d_%03u.log",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, static_cast<int>(millis), sequence % 1000);
    return std::string(stem) + buffer;
}

bool is_rotated_file_name(std::string_view stem, std::string_view name) {
    // The exact length rules out "<stem>.log" itself and keeps the indexing below within bounds.
    if (!name.starts_with(stem) || name.size() != stem.size() + kPattern.size()) {
        return false;
    }
    const std::string_view rest = name.substr(stem.size());
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit_wanted = kPattern[i] == '0';
        const bool is_digit = rest[i] >= '0' && rest[i] <= '9';
        if (digit_wanted ? !is_digit : rest[i] != kPattern[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> rotated_files_to_remove(std::string_view stem,
                                                 std::vector<std::string> names, std::size_t keep) {
    std::erase_if(names, [&](const std::string& n) { return !is_rotated_file_name(stem, n); });
    std::sort(names.begin(), names.end());
    if (names.size() <= keep) {
        return {};
    }
    // Shrinking a sorted list keeps its front, the oldest names: of 7 with keep 5, the first 2 are
    // returned. The check above prevents the unsigned subtraction from wrapping.
    names.resize(names.size() - keep);
    return names;
}

}  // namespace fw::log_file
