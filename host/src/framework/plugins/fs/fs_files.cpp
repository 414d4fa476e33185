/*
 * Moves whole buffers through descriptors, replaces or appends to files, and deletes trees, with
 * POSIX calls made relative to an open folder. The functions that take a target first open it or
 * its parent beneath the scope root, then pass the descriptor to the shared write loop. Failures
 * come back as the text of errno, so that text has to be taken before any cleanup call can
 * overwrite it.
 */
#include "framework/plugins/fs/fs_files.hpp"

#include <dirent.h>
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

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // A signal that arrives before any byte moves is no failure; the same range is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(os_error());
        // One write may accept only part of the range: if 4 of 10 bytes are taken, the next turn
        // starts at data + 4 with 6 left.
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
        // Only a read of 0 means the end; a short chunk is kept and the loop goes on.
        if (n == 0)
            return out;
        out.insert(out.end(), chunk, chunk + n);
    }
}

Json file_info(const struct stat& st, bool is_symlink) {
    // Seconds and nanoseconds are joined as whole milliseconds: 5 s and 250000000 ns give 5250.
    const std::int64_t mtime =
        std::int64_t(st.st_mtim.tv_sec) * 1000 + std::int64_t(st.st_mtim.tv_nsec / 1000000);
    return {{"isFile", S_ISREG(st.st_mode)},
            {"isDirectory", S_ISDIR(st.st_mode)},
            {"isSymlink", is_symlink},
            {"size", static_cast<std::uint64_t>(st.st_size)},
            {"mtime", mtime}};
}

// The temporary file and the file it replaces both live in the folder opened beneath the
// scope root; the rename replaces a link at the name rather than writing through it.
Status replace_file(const fs_scope::Target& target, const std::vector<std::uint8_t>& bytes,
                    bool create) {
    auto parent = fs_scope::open_parent_beneath(target);
    if (!parent)
        return std::unexpected(parent.error().text);
    const int folder = parent->folder.get();
    const char* name = parent->name.c_str();
    struct stat existing {};
    // Flag 0 follows a link at the name, so the kind and mode checked are those of its target, and
    // a dangling link counts as absent.
    const bool exists = ::fstatat(folder, name, &existing, 0) == 0;
    if (!exists && !create)
        return std::unexpected(os_error(ENOENT));
    if (exists && !S_ISREG(existing.st_mode))
        return std::unexpected(os_error(EISDIR));
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one: for a.txt in
    // process 42 the first name is ".a.txt.lirn-42-0".
    const std::string temporary = "." + parent->name + ".lirn-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter++);
    fs_scope::Fd fd(::openat(folder, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             exists ? (existing.st_mode & 07777) : 0644));
    if (fd.get() < 0)
        return std::unexpected(os_error());
    auto written = write_all(fd.get(), bytes.data(), bytes.size());
    // The bytes are flushed before the rename, so the final name is not given to data still
    // waiting to be written.
    if (written && ::fsync(fd.get()) != 0)
        written = std::unexpected(os_error());
    if (!written) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return written;
    }
    if (::renameat(folder, temporary.c_str(), folder, name) != 0) {
        const auto error = os_error();
        ::unlinkat(folder, temporary.c_str(), 0);
        return std::unexpected(error);
    }
    return {};
}

Status append_file(const fs_scope::Target& target, const std::vector<std::uint8_t>& bytes,
                   bool create) {
    auto fd = fs_scope::open_beneath(target, O_WRONLY | O_APPEND | (create ? O_CREAT : 0));
    if (!fd)
        return std::unexpected(fd.error().text);
    return write_all(fd->get(), bytes.data(), bytes.size());
}

Status remove_tree(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(os_error());
    if (S_ISDIR(st.st_mode)) {
        // O_NOFOLLOW makes the open fail if the folder was swapped for a link after the fstatat.
        const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(os_error());
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            const auto error = os_error();
            ::close(fd);
            return std::unexpected(error);
        }
        // The names are collected first, since deleting entries during readdir leaves it
        // unspecified what the walk still returns.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view entry_name = entry->d_name;
            if (entry_name != "." && entry_name != "..")
                names.emplace_back(entry_name);
        }
        Status inner;
        for (const auto& child : names) {
            inner = remove_tree(::dirfd(dir), child.c_str());
            // The first failure stops the walk; entries already removed stay removed.
            if (!inner)
                break;
        }
        ::closedir(dir);
        if (!inner)
            return inner;
        if (::unlinkat(folder, name, AT_REMOVEDIR) != 0)
            return std::unexpected(os_error());
        return {};
    }
    if (::unlinkat(folder, name, 0) != 0)
        return std::unexpected(os_error());
    return {};
}

}  // namespace fw::plugins
