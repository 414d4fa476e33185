/*
 * Prepares the place for a per-user socket in two steps: first the folder, then the path inside
 * it. Both check the owner against the given uid before they change an existing entry, and report
 * failures as text with the path in it. Neither follows a link in the last path component.
 */
#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace plat {
namespace {

std::string system_text(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

std::string foreign(const std::filesystem::path& path, uid_t owner) {
    return path.string() + " belongs to another user (uid " + std::to_string(owner) +
           "); set XDG_RUNTIME_DIR to a private folder of your own";
}

}  // namespace

Status prepare_private_folder(const std::filesystem::path& dir, uid_t uid) {
    // An existing entry is no failure here; its kind, owner and mode are judged below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(system_text("mkdir " + dir.string(), errno));
    }
    // Opened without following a link, then judged by what was opened: no swap in between.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            return std::unexpected(dir.string() + " is not a folder");
        }
        return std::unexpected(system_text("open " + dir.string(), error));
    }
    struct stat st {};
    // Starts as success. The checks below store a failure instead of returning, so that the
    // descriptor is closed on each path.
    Status result;
    if (::fstat(fd, &st) != 0) {
        result = std::unexpected(system_text("stat " + dir.string(), errno));
    } else if (st.st_uid != uid) {
        result = std::unexpected(foreign(dir, st.st_uid));
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
        result = std::unexpected(system_text("chmod " + dir.string(), errno));
    }
    ::close(fd);
    return result;
}

Status free_socket_path(const std::filesystem::path& path, uid_t uid) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return std::unexpected(system_text("stat " + path.string(), errno));
    }
    if (st.st_uid != uid) {
        return std::unexpected(foreign(path, st.st_uid));
    }
    // Tests only the kind of entry, not whether a process still listens, so the caller must know
    // that the socket is a leftover.
    if (S_ISSOCK(st.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return std::unexpected(system_text("unlink " + path.string(), errno));
        }
        return {};
    }
    // Takes the first free name from 1 to 99. Taken names are skipped because rename could replace
    // what is there.
    for (int n = 1; n < 100; ++n) {
        const std::string aside = path.string() + ".moved-" + std::to_string(n);
        struct stat taken {};
        if (::lstat(aside.c_str(), &taken) == 0) {
            continue;
        }
        if (::rename(path.c_str(), aside.c_str()) != 0) {
            return std::unexpected(system_text("rename " + path.string(), errno));
        }
        return {};
    }
    return std::unexpected(path.string() + " is in the way and cannot be moved aside");
}

}  // namespace plat
