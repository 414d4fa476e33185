#include "framework/plugins/fs/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fw::fs_scope {
namespace {

std::expected<Fd, OpenError> failure(int error) {
    return std::unexpected(OpenError{error, std::strerror(error)});
}

std::expected<Fd, OpenError> forbidden(const Target& target) {
    return std::unexpected(OpenError{EXDEV, "forbidden path: " + target.path.string()});
}

std::expected<Fd, OpenError> open_root(const Target& target) {
    // The root comes from the scope's own patterns, not from the page.
    const int fd = ::open(target.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failure(errno);
    }
    return Fd(fd);
}

// 0: the kernel has no openat2.
int openat2_beneath(int root, const char* relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // openat2 refuses a mode without a file to create (O_TMPFILE holds O_DIRECTORY's bit).
    const bool creating = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    how.mode = creating ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, root, relative, &how, sizeof how);
        // EAGAIN: a rename elsewhere raced with the walk; the kernel asks to try again.
        if (fd < 0 && (errno == EINTR || (errno == EAGAIN && attempt < 16))) {
            continue;
        }
        return static_cast<int>(fd);
    }
}

std::vector<std::string> parts_of(const std::filesystem::path& relative) {
    std::vector<std::string> parts;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (!name.empty() && name != "." && name != "/") {
            parts.push_back(name);
        }
    }
    return parts;
}

// One component at a time from the root, never following a link and never going up.
std::expected<Fd, OpenError> walk_components(const Target& target, int root, int flags,
                                             mode_t mode) {
    const auto parts = parts_of(target.relative);
    int current = root;
    Fd held;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") {
            return forbidden(target);
        }
        const int next =
            ::openat(current, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat st {};
            const bool link = ::fstatat(current, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(st.st_mode);
            return link || error == ELOOP ? forbidden(target) : failure(error);
        }
        held = Fd(next);
        current = next;
    }
    if (parts.empty()) {
        const int fd = ::openat(root, ".", flags | O_CLOEXEC, mode);
        return fd < 0 ? failure(errno) : std::expected<Fd, OpenError>(Fd(fd));
    }
    if (parts.back() == "..") {
        return forbidden(target);
    }
    const int fd = ::openat(current, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        // A link as the last component: the scope's path had its links resolved, so this one
        // came later (or dangles); it is not followed.
        return errno == ELOOP ? forbidden(target) : failure(errno);
    }
    return Fd(fd);
}

}  // namespace

void Fd::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
}

std::expected<Fd, OpenError> open_beneath(const Target& target, int flags, mode_t mode, Walk walk) {
    auto root = open_root(target);
    if (!root) {
        return root;
    }
    if (walk != Walk::components) {
        const std::string relative = target.relative.empty() ? "." : target.relative.string();
        const int fd = openat2_beneath(root->get(), relative.c_str(), flags, mode);
        if (fd >= 0) {
            return Fd(fd);
        }
        if (errno == EXDEV || (errno == ELOOP && (flags & O_NOFOLLOW) == 0)) {
            // Out of the root (a link or ".." leading out), or through a /proc magic link.
            return forbidden(target);
        }
        if (errno != ENOSYS || walk == Walk::openat2) {
            return failure(errno);
        }
    }
    return walk_components(target, root->get(), flags, mode);
}

std::expected<Parent, OpenError> open_parent_beneath(const Target& target, Walk walk) {
    const auto parts = parts_of(target.relative);
    if (parts.empty()) {
        Target parent{target.root.parent_path(), target.root.parent_path(), "."};
        const int fd = ::open(parent.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return std::unexpected(OpenError{errno, std::strerror(errno)});
        }
        return Parent{Fd(fd), target.root.filename().string()};
    }
    if (parts.back() == "..") {
        return std::unexpected(OpenError{EXDEV, "forbidden path: " + target.path.string()});
    }
    std::filesystem::path folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        folder /= parts[i];
    }
    Target holder{target.path, target.root, folder.empty() ? "." : folder};
    auto opened = open_beneath(holder, O_PATH | O_DIRECTORY, 0, walk);
    if (!opened) {
        if (opened.error().error == EXDEV) {
            opened.error().text = "forbidden path: " + target.path.string();
        }
        return std::unexpected(opened.error());
    }
    return Parent{std::move(*opened), parts.back()};
}

}  // namespace fw::fs_scope
