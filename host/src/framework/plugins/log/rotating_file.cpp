/*
 * Appends text to one open descriptor and tracks the file's size itself, so deciding on rotation
 * needs no system call per write. open() makes the folder, opens the current file and may rotate
 * at once; append() asks the policy before each write. Rotation renames the current file, opens a
 * fresh one under the old name and then prunes old files. The descriptor and size are shared
 * state, read and changed under the mutex once the object is handed out.
 */
#include "framework/plugins/log/rotating_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fw::log_file {

RotatingFile::RotatingFile(std::filesystem::path folder, std::string stem, RotationPolicy policy,
                           Clock clock)
    : folder_(std::move(folder)),
      stem_(std::move(stem)),
      policy_(policy),
      clock_(std::move(clock)) {}

RotatingFile::~RotatingFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<std::unique_ptr<RotatingFile>> RotatingFile::open(const std::filesystem::path& folder,
                                                         std::string stem, RotationPolicy policy,
                                                         Clock clock) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return std::unexpected("cannot create log folder " + folder.string() + ": " + ec.message());
    }
    std::unique_ptr<RotatingFile> file(
        new RotatingFile(folder, std::move(stem), policy, std::move(clock)));
    if (!file->open_current()) {
        return std::unexpected("cannot open log file " + file->current_path().string() + ": " +
                               std::strerror(errno));
    }
    // rotate() expects the mutex to be held, so it is taken even though no other thread can know
    // the object yet.
    std::lock_guard lock(file->mutex_);
    if (rotate_at_open(file->policy_, file->size_)) {
        file->rotate();
    }
    return file;
}

// The old descriptor is closed only after the new one is open. If opening fails, fd_ and size_
// stay as they were and appending goes on into the old file, even when it has just been renamed.
bool RotatingFile::open_current() {
    const int fd = ::open(current_path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    size_ = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    return true;
}

void RotatingFile::rotate() {
    const auto now = clock_();
    std::error_code ec;
    // rename() would silently replace an existing target, so the first free sequence number is
    // used: with _000 taken, the file becomes _001.
    for (unsigned sequence = 0; sequence < 1000; ++sequence) {
        const auto target = folder_ / rotated_file_name(stem_, now, sequence);
        if (std::filesystem::exists(target, ec)) {
            continue;
        }
        std::filesystem::rename(current_path(), target, ec);
        break;
    }
    if (ec) {
        return;  // keep writing to the current file; the next write tries again
    }
    open_current();

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        names.push_back(entry.path().filename().string());
    }
    for (const auto& name :
         rotated_files_to_remove(stem_, std::move(names), policy_.keep_rotated)) {
        std::filesystem::remove(folder_ / name, ec);
    }
}

void RotatingFile::append(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) {
        return;
    }
    if (rotate_before_write(policy_, size_, text.size())) {
        rotate();
    }
    // write() may take only part of the text, so the loop continues with the remainder. An
    // interrupted call is repeated; any other failure drops what is left, and size_ counts just
    // the bytes that were written.
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        size_ += static_cast<std::uint64_t>(n);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::uint64_t RotatingFile::current_size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

}  // namespace fw::log_file
