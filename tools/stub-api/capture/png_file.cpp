#include "capture/png_file.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace lirn::stub_capture {

std::expected<void, std::string> write_png_file(
    const std::filesystem::path& path, const std::vector<std::span<const std::uint8_t>>& pieces) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::unexpected("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    std::vector<iovec> parts;
    off_t total = 0;
    for (const auto& piece : pieces) {
        parts.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
        total += static_cast<off_t>(piece.size());
    }
    std::size_t first = 0;
    int error = 0;
    while (first < parts.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd, parts.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // Skip what went out, part by part.
        auto left = static_cast<std::size_t>(written);
        while (first < parts.size() && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (left > 0) {
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    if (error == 0 && ::ftruncate(fd, total) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(path.c_str());
        return std::unexpected("cannot write " + path.string() + ": " + std::strerror(error));
    }
    return {};
}

}  // namespace lirn::stub_capture
