#include "framework/plugins/fs/fs_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace fw::plugins {

std::string os_error(int error) {
    return std::strerror(error);
}

Fd::~Fd() {
    if (fd >= 0)
        ::close(fd);
}

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(os_error());
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::vector<std::uint8_t>> read_all(int fd) {
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(os_error());
        if (n == 0)
            return out;
        out.insert(out.end(), chunk, chunk + n);
    }
}

Json file_info(const struct stat& st, bool is_symlink) {
    const std::int64_t mtime =
        std::int64_t(st.st_mtim.tv_sec) * 1000 + std::int64_t(st.st_mtim.tv_nsec / 1000000);
    return {{"isFile", S_ISREG(st.st_mode)},
            {"isDirectory", S_ISDIR(st.st_mode)},
            {"isSymlink", is_symlink},
            {"size", static_cast<std::uint64_t>(st.st_size)},
            {"mtime", mtime}};
}

Status replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                    bool create) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && !create)
        return std::unexpected(os_error(ENOENT));
    if (exists && !S_ISREG(existing.st_mode))
        return std::unexpected(os_error(EISDIR));
    static std::atomic<unsigned> counter{0};
    const auto temporary =
        path.parent_path() / ("." + path.filename().string() + ".lirn-" +
                              std::to_string(::getpid()) + "-" + std::to_string(counter++));
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 exists ? (existing.st_mode & 07777) : 0644));
    if (fd.fd < 0)
        return std::unexpected(os_error());
    auto written = write_all(fd.fd, bytes.data(), bytes.size());
    if (written && ::fsync(fd.fd) != 0)
        written = std::unexpected(os_error());
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const auto error = os_error();
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return {};
}

Status append_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                   bool create) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644));
    if (fd.fd < 0)
        return std::unexpected(os_error());
    return write_all(fd.fd, bytes.data(), bytes.size());
}

}  // namespace fw::plugins
